/*
 * Locates the end record by searching backwards, takes the entry count and directory position from
 * it, then walks the central headers one after another. u16() and u32() check no bounds, so each
 * range is tested before it is read. The first problem ends the walk through fail(); names may by
 * then hold the entries that passed before it.
 */
#include "archivecheck.h"

#include <QFile>

namespace
{
const quint32 endSignature = 0x06054b50;
const quint32 centralSignature = 0x02014b50;
const int endRecordSize = 22;
const int centralHeaderSize = 46;
const quint16 unicodePathField = 0x7075;
const quint32 typeMask = 0170000;
const quint32 symlinkType = 0120000;

quint16 u16(const QByteArray& data, qint64 at)
{
    // Read as unsigned bytes, low byte first: 0x50 0x4b gives 0x4b50.
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray& data, qint64 at)
{
    return quint32(u16(data, at)) | (quint32(u16(data, at + 2)) << 16);
}

bool fail(QString* reason, const QString& text)
{
    // Returning false lets callers set the reason and leave in one statement; a null reason is
    // allowed.
    if (reason)
        *reason = text;
    return false;
}
} // namespace

bool ArchiveCheck::isSafeName(const QByteArray& name)
{
    if (name.isEmpty() || name.contains('\0'))
        return false;
    if (name.startsWith('/') || name.startsWith('\\'))
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false; // a drive letter
    QByteArray normalised = name;
    normalised.replace('\\', '/');
    // Whole components are compared, so "a/../b" is refused while "a..b" passes. Backslashes were
    // turned first so that "a\..\b" splits the same way.
    for (const QByteArray& part : normalised.split('/')) {
        if (part == "..")
            return false;
    }
    return true;
}

bool ArchiveCheck::check(const QByteArray& zip, QString* reason, QStringList* names)
{
    const qint64 size = zip.size();
    if (size < endRecordSize)
        return fail(reason, "not a zip archive");
    qint64 end = -1;
    // The archive comment after the end record is at most 0xFFFF bytes, so the record cannot start
    // further back than this.
    const qint64 lowest = qMax<qint64>(0, size - endRecordSize - 0xFFFF);
    for (qint64 at = size - endRecordSize; at >= lowest; --at) {
        // A matching signature is not enough, as a comment may contain the same bytes: record plus
        // comment must also end exactly at the end of the data.
        if (u32(zip, at) == endSignature && at + endRecordSize + u16(zip, at + 20) == size) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return fail(reason, "not a zip archive");
    if (u16(zip, end + 4) != 0 || u16(zip, end + 6) != 0 || u16(zip, end + 8) != u16(zip, end + 10))
        return fail(reason, "multi-part archive");
    const quint32 count = u16(zip, end + 10);
    const qint64 directorySize = u32(zip, end + 12);
    const qint64 directoryStart = u32(zip, end + 16);
    if (count == 0xFFFF || directoryStart == 0xFFFFFFFF)
        return fail(reason, "zip64 archive");
    // Both values are 32-bit but held as qint64, so the sum cannot wrap round and slip under end.
    if (directoryStart + directorySize > end)
        return fail(reason, "central directory out of range");

    qint64 at = directoryStart;
    for (quint32 i = 0; i < count; ++i) {
        if (at + centralHeaderSize > directoryStart + directorySize || u32(zip, at) != centralSignature)
            return fail(reason, "central directory damaged");
        const quint16 nameLength = u16(zip, at + 28);
        const quint16 extraLength = u16(zip, at + 30);
        const quint16 commentLength = u16(zip, at + 32);
        const quint32 attributes = u32(zip, at + 38);
        const qint64 next = at + centralHeaderSize + nameLength + extraLength + commentLength;
        if (next > directoryStart + directorySize)
            return fail(reason, "central directory damaged");

        const QByteArray name = zip.mid(at + centralHeaderSize, nameLength);
        if (!isSafeName(name))
            return fail(reason, QString("unsafe entry name: %1").arg(QString::fromUtf8(name)));
        // The upper half of the attributes holds the Unix mode: 0120777 masked with 0170000 leaves
        // 0120000, a symbolic link.
        if (((attributes >> 16) & typeMask) == symlinkType)
            return fail(reason, QString("symbolic link entry: %1").arg(QString::fromUtf8(name)));

        // unzip prefers a UTF-8 path field over the stored name.
        qint64 field = at + centralHeaderSize + nameLength;
        const qint64 fieldsEnd = field + extraLength;
        while (field + 4 <= fieldsEnd) {
            const quint16 id = u16(zip, field);
            const quint16 length = u16(zip, field + 2);
            if (field + 4 + length > fieldsEnd)
                return fail(reason, "extra field damaged");
            // The path follows five bytes of version and checksum, so a field of length 17 carries
            // a 12-byte path; the length test keeps the subtraction from going negative.
            if (id == unicodePathField && length >= 5 && !isSafeName(zip.mid(field + 4 + 5, length - 5)))
                return fail(
                    reason,
                    QString("unsafe entry name: %1").arg(QString::fromUtf8(zip.mid(field + 9, length - 5))));
            field += 4 + length;
        }
        if (names)
            names->append(QString::fromUtf8(name));
        at = next;
    }
    return true;
}

bool ArchiveCheck::checkFile(const QString& path, QString* reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(reason, "archive cannot be read");
    return check(file.readAll(), reason);
}
