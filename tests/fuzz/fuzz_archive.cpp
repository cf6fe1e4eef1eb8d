// The zip central-directory check on arbitrary bytes. Properties: a
// refusal always says why; an accepted archive, walked again here with
// bounds-checked reads, has exactly the listed entries, none of them (nor
// any UTF-8 path field) absolute, with a drive letter or a ".." component,
// and no symbolic link.

#include "fuzzcheck.h"

#include "update/archivecheck.h"

#include <QStringList>

#include <optional>

namespace
{

struct Reader {
    // Held by reference, so the array must outlive the reader.
    const QByteArray& zip;
    // Little-endian read of at most four bytes; a range that leaves the array gives nullopt.
    std::optional<quint32> le(qint64 at, int width) const
    {
        if (at < 0 || at + width > zip.size())
            return std::nullopt;
        quint32 v = 0;
        // Starts at the highest byte: 50 4b 01 02 becomes 0x02014b50. The uchar cast keeps bytes
        // above 0x7f from sign-extending.
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | uchar(zip[int(at + i)]);
        return v;
    }
};

bool safe(const QByteArray& name)
{
    if (name.isEmpty() || name.contains('\0') || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() > 1 && name[1] == ':')
        return false;
    int start = 0;
    for (int i = 0; i <= name.size(); ++i) {
        // The pass at i == size closes the last component, which has no separator after it. In
        // "a/../b" the slash at 4 ends a component begun at 2, so it is refused; "..." has length
        // three and passes.
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

// Every entry of an archive the check took, walked once more.
void rewalk(const QByteArray& zip, const QStringList& names)
{
    const Reader r{zip};
    qint64 end = -1;
    // The end record is 22 bytes plus a comment of up to 0xFFFF. Requiring that comment to reach
    // exactly the end of the file rules out a signature that merely occurs inside it.
    for (qint64 at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 0xFFFF; --at)
        if (r.le(at, 4) == 0x06054b50u && at + 22 + *r.le(at + 20, 2) == zip.size()) {
            end = at;
            break;
        }
    FUZZ_CHECK(end >= 0);
    const quint32 count = *r.le(end + 10, 2);
    qint64 at = *r.le(end + 16, 4);
    const qint64 limit = at + *r.le(end + 12, 4);
    // With the directory ending before the end record, the unchecked dereferences of the extra
    // fields below stay within the array.
    FUZZ_CHECK(limit <= end);
    FUZZ_CHECK(quint32(names.size()) == count);
    for (quint32 i = 0; i < count; ++i) {
        FUZZ_CHECK(r.le(at, 4) == 0x02014b50u);
        const auto nameLength = r.le(at + 28, 2), extraLength = r.le(at + 30, 2),
                   commentLength = r.le(at + 32, 2);
        const auto attributes = r.le(at + 38, 4);
        FUZZ_CHECK(nameLength && extraLength && commentLength && attributes);
        const qint64 next = at + 46 + *nameLength + *extraLength + *commentLength;
        FUZZ_CHECK(next <= limit);
        const QByteArray name = zip.mid(int(at + 46), int(*nameLength));
        FUZZ_CHECK(safe(name));
        FUZZ_CHECK(names.at(int(i)) == QString::fromUtf8(name));
        // The upper 16 bits hold the Unix mode; 0170000 masks its file type and 0120000 is a
        // symbolic link.
        FUZZ_CHECK(((*attributes >> 16) & 0170000) != 0120000);
        qint64 field = at + 46 + *nameLength;
        const qint64 fieldsEnd = field + *extraLength;
        while (field + 4 <= fieldsEnd) {
            const quint32 id = *r.le(field, 2), length = *r.le(field + 2, 2);
            FUZZ_CHECK(field + 4 + length <= fieldsEnd);
            // In a Unicode path field the name follows four header bytes, a version byte and a
            // four-byte CRC, hence offset 9 and length - 5. A length of exactly 5 gives an empty
            // name, which safe() refuses.
            if (id == 0x7075 && length >= 5)
                FUZZ_CHECK(safe(zip.mid(int(field + 9), int(length - 5))));
            field += 4 + length;
        }
        at = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray zip(reinterpret_cast<const char*>(data), int(size));
    QString reason;
    QStringList names;
    const bool accepted = ArchiveCheck::check(zip, &reason, &names);
    FUZZ_CHECK(accepted == reason.isEmpty());
    // Leaving out the output pointers must not change the verdict.
    FUZZ_CHECK(accepted == ArchiveCheck::check(zip));
    if (accepted)
        rewalk(zip, names);
    return 0;
}
