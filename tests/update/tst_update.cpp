/*
 * Checks four parts of the updater without a window or a network: how versions are ordered, how
 * minisign signatures are judged, which archive entries are refused, and where the settings come
 * from. Most tests are table driven: a slot ending in _data fills the rows, and the slot of the
 * same name runs once per row. Signatures are fixed constants or edited copies of them, while
 * archives are assembled byte by byte, so entry names can be anything. The settings test works on
 * the process environment and a real settings file, so the order of its steps matters.
 */
#include "update/archivecheck.h"
#include "update/minisignverifier.h"
#include "update/updatesettings.h"
#include "update/updateversion.h"

#include <QtTest>

namespace
{
// Made with `minisign -G -W` and `minisign -S` (default prehashed form, and -l for the legacy one).
const char* const testKey = "untrusted comment: minisign public key F086E2C83605DFF8\n"
                            "RWT43wU2yOKG8HaT3JEjOu+IFKJJHprQt7v9nn10YQbbUsHmM/20e/nB\n";
// Bare base64 with no comment line above it, so it can be decoded directly and stored as a single
// INI value.
const char* const otherKey = "RWQD8qBE7ojCSLKW7BjQbIf+GrhMZL6iKz9A0BuaOHlZx0LWRsB2ActL";
const QByteArray message = "hello\n";
// The rows below edit this by line index: 0 is the untrusted comment, 1 the signature, 2 the
// trusted comment, 3 the signature that covers the trusted comment.
const QByteArray prehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUT43wU2yOKG8PSnGxFctU/DXqmJbX5Wpq9htd38iEhDcaWOPviN0iKtenSl8Dc8QPqi6EhoanfphcLtfGa7an8PgMNqzB4BMAg=\n"
    "trusted comment: camlinq 1.2\n"
    "J1tdhr0coxoN2tvRZZN47nlWFhQ4aJJQMH6cN04/sTHhA4jd5Kgb3AbJ/dj5H9NIwCHzpfCTdUdCctfzQbpLDA==\n";
const QByteArray legacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWT43wU2yOKG8J5g17f1GjM1BM0MJd9Q6tmJa7vZi5+rh/bEbopqQBW0c2Cqea0icpECx0mdaiY3k7/iCiSDQEqzIgh7FPS3qgk=\n"
    "trusted comment: timestamp:1797613960\tfile:f\n"
    "/hRt6gWrWLlsfbkSr+Nde+zPSuk0WYHpvGqDpRY4rAvbNVnvNlafKCDfxtkKb+0BvJ5+ecfZX7ibVmiIW18hAA==\n";

// The index counts from 0 and must exist. A text ending in a newline splits into a last empty
// piece, so joining puts that newline back.
QByteArray replaceLine(const QByteArray& text, int index, const QByteArray& line)
{
    QList<QByteArray> lines = text.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// The test key's id with the other key's bytes: the id matches, the key does not.
QString sameIdOtherKey()
{
    const QByteArray own = QByteArray::fromBase64(QByteArray(testKey).split('\n')[1]);
    const QByteArray other = QByteArray::fromBase64(otherKey);
    // In minisign's key layout the first 10 bytes are a 2-byte algorithm mark and an 8-byte key
    // id; the 32 key bytes follow.
    return QString::fromLatin1((own.left(10) + other.mid(10)).toBase64());
}

// The mode is a full Unix mode with its file type: 0100644 is a regular file, 040755 a folder,
// 0120777 a symbolic link. The constructor is not explicit, so {"install.sh"} alone makes a
// regular file without an extra field.
struct ZipEntry {
    ZipEntry(const QByteArray& name, quint32 unixMode = 0100644, const QByteArray& extra = QByteArray())
        : name(name), unixMode(unixMode), extra(extra)
    {
    }
    QByteArray name;
    quint32 unixMode;
    QByteArray extra;
};

// Low byte first, as ZIP wants it: 0x7075 becomes the bytes 75 70.
void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v)
{
    // The low half goes first, so 0x04034b50 comes out as 50 4b 03 04, which reads "PK" and two
    // control bytes.
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// Just the structure the check reads: empty stored files, a central
// directory entry per file (made on Unix, with its mode), and the end record.
QByteArray zipOf(const QList<ZipEntry>& entries)
{
    // One pass fills both buffers: the local headers go straight into the archive, the central
    // entries wait in the second buffer until all files are written.
    QByteArray zip, directory;
    for (const ZipEntry& e : entries) {
        // Taken before the local header is written, so it points at that header's first byte; the
        // central entry stores it below.
        const quint32 offset = quint32(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 10);
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, 0);
        put32(zip, 0);
        put32(zip, 0);
        put32(zip, 0);
        put16(zip, quint16(e.name.size()));
        // The local header declares no extra field even if the entry has one; only the central
        // entry carries it.
        put16(zip, 0);
        zip += e.name;

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 30);
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, 0);
        put16(directory, quint16(e.name.size()));
        put16(directory, quint16(e.extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes: a link's 0120777 is
        // 0xA1FF and is stored as 0xA1FF0000.
        put32(directory, e.unixMode << 16);
        put32(directory, offset);
        directory += e.name + e.extra;
    }
    // Must be read before the directory is appended, because the end record names the position
    // where the directory begins.
    const quint32 start = quint32(zip.size());
    zip += directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    // Written twice: entries on this disk and entries in total, which are equal in a one-part
    // archive.
    put16(zip, quint16(entries.size()));
    put16(zip, quint16(entries.size()));
    put32(zip, quint32(directory.size()));
    put32(zip, start);
    // No archive comment, so the end record is exactly the last 22 bytes.
    put16(zip, 0);
    return zip;
}

// Builds an Info-ZIP Unicode Path extra field: id, length, version 1, checksum, name. The length
// counts the 5 bytes of version and checksum, so "../evil" gives 5 + 7 = 12. The checksum stays 0
// and is not computed from the entry's ordinary name.
QByteArray unicodePath(const QByteArray& name)
{
    QByteArray field;
    put16(field, 0x7075);
    put16(field, quint16(5 + name.size()));
    field.append(char(1));
    put32(field, 0);
    return field + name;
}
} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "1.1.1010.0"
                               << "1.1.1010.0" << 0;
        QTest::newRow("newer build") << "1.1.1011.0"
                                     << "1.1.1010.0" << 1;
        // As text "999" sorts after "1010"; the parts have to be compared as numbers.
        QTest::newRow("shorter number is older") << "1.1.999.0"
                                                 << "1.1.1010.0" << -1;
        QTest::newRow("major beats minor") << "10.0"
                                           << "9.99.99.99" << 1;
        QTest::newRow("missing parts are zero") << "1.1.1010"
                                                << "1.1.1010.0" << 0;
        QTest::newRow("extra part") << "1.1.1010.0.1"
                                    << "1.1.1010.0" << 1;
        QTest::newRow("leading zeros") << "1.01.1010.0"
                                       << "1.1.1010.0" << 0;
        QTest::newRow("non-numeric part counts as zero") << "1.1.x.0"
                                                         << "1.1.0.0" << 0;
        // The text has no number, so by the rule of the row above it counts as 0, and 0 is less
        // than 1.
        QTest::newRow("garbage is not newer") << "abc"
                                              << "1.1.1010.0" << -1;
        QTest::newRow("missing version reads as 0") << "0"
                                                    << "1.1.1010.0" << -1;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        // Only the sign of the result matters, so it is clamped to -1, 0 or 1. The swapped call
        // must give the opposite sign, which catches a comparison that treats its two sides
        // differently.
        QCOMPARE(qBound(-1, UpdateVersion::compare(a, b), 1), expected);
        QCOMPARE(qBound(-1, UpdateVersion::compare(b, a), 1), -expected);
    }

    void signatures_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        // The results travel through the table as int and are cast back to the enum in
        // signatures().
        const QString key = testKey;
        QTest::newRow("prehashed") << message << prehashed << key << int(MinisignVerifier::Verified);
        QTest::newRow("legacy") << message << legacy << key << int(MinisignVerifier::Verified);
        QTest::newRow("key as bare line")
            << message << prehashed << QString(testKey).split('\n')[1] << int(MinisignVerifier::Verified);
        QTest::newRow("CRLF signature file") << message << QByteArray(prehashed).replace("\n", "\r\n") << key
                                             << int(MinisignVerifier::Verified);
        QTest::newRow("tampered data")
            << QByteArray("hellp\n") << prehashed << key << int(MinisignVerifier::BadSignature);
        // Just the final newline is missing: a single byte less must already break the signature.
        QTest::newRow("tampered data, legacy")
            << QByteArray("hello") << legacy << key << int(MinisignVerifier::BadSignature);
        // The data and its own signature stay intact here, so the failure comes from the last
        // line's signature over the comment and has its own result.
        QTest::newRow("tampered trusted comment")
            << message << replaceLine(prehashed, 2, "trusted comment: camlinq 9.9") << key
            << int(MinisignVerifier::BadTrustedComment);
        QTest::newRow("other key") << message << prehashed << QString(otherKey)
                                   << int(MinisignVerifier::KeyMismatch);
        // The id matches, so the verifier gets past the key mismatch case and must fail on the
        // signature itself.
        QTest::newRow("same key id, other key")
            << message << prehashed << sameIdOtherKey() << int(MinisignVerifier::BadSignature);
        QTest::newRow("empty signature")
            << message << QByteArray() << key << int(MinisignVerifier::BadSignatureFile);
        QTest::newRow("missing trusted comment") << message << prehashed.split('\n').mid(0, 2).join('\n')
                                                 << key << int(MinisignVerifier::BadSignatureFile);
        // Only the second and third characters differ from the valid line. They change the
        // algorithm mark but leave the key id as it was, so the refusal is not a key mismatch.
        QTest::newRow("unknown algorithm")
            << message
            << replaceLine(prehashed, 1,
                           "Rkf43wU2yOKG8PSnGxFctU/"
                           "DXqmJbX5Wpq9htd38iEhDcaWOPviN0iKtenSl8Dc8QPqi6EhoanfphcLtfGa7an8PgMNqzB4BMAg=")
            << key << int(MinisignVerifier::BadSignatureFile);
        QTest::newRow("bad base64") << message << replaceLine(prehashed, 3, "J1tdhr0c*") << key
                                    << int(MinisignVerifier::BadSignatureFile);
        QTest::newRow("unusable key")
            << message << prehashed << QString("RWT43wU2") << int(MinisignVerifier::BadPublicKey);
        QTest::newRow("no key") << message << prehashed << QString() << int(MinisignVerifier::BadPublicKey);
    }

    void signatures()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, signature);
        QFETCH(QString, key);
        QFETCH(int, expected);
        QByteArray comment;
        const MinisignVerifier::Result result = MinisignVerifier::verify(data, signature, key, &comment);
        // Comparing the descriptions makes a failing row print words instead of two numbers.
        QCOMPARE(MinisignVerifier::describe(result),
                 MinisignVerifier::describe(MinisignVerifier::Result(expected)));
        // The comment is checked only after success, and either constant's comment will do; what
        // it holds after a failure is left open.
        if (result == MinisignVerifier::Verified)
            QVERIFY(comment.startsWith("camlinq 1.2") || comment.startsWith("timestamp:1797613960"));
    }

    void archiveEntries_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain release")
            << zipOf({{"install.sh"}, {"Camlinq/", 040755}, {"Camlinq/bin/Camlinq", 0100755}}) << true;
        // Two dots count only as a whole path part: "..b" and "c.." are ordinary names.
        QTest::newRow("dots inside a name") << zipOf({{"a/..b/c..", 0100644}}) << true;
        // With no entries the archive is just the 22-byte end record, and that must pass.
        QTest::newRow("no entries") << zipOf({}) << true;
        QTest::newRow("parent entry") << zipOf({{"install.sh"}, {"../evil"}}) << false;
        // The first ".." only cancels "a"; the second one leaves the target folder.
        QTest::newRow("parent deeper") << zipOf({{"a/../../evil"}}) << false;
        QTest::newRow("parent with backslashes") << zipOf({{"a\\..\\..\\evil"}}) << false;
        QTest::newRow("absolute") << zipOf({{"/tmp/evil"}}) << false;
        QTest::newRow("absolute backslash") << zipOf({{"\\evil"}}) << false;
        QTest::newRow("drive letter") << zipOf({{"C:evil"}}) << false;
        QTest::newRow("symbolic link") << zipOf({{"install.sh"}, {"link", 0120777}}) << false;
        // The ordinary name is harmless, but an unpacker may prefer the name in the extra field,
        // so that one must be checked too.
        QTest::newRow("unicode path field")
            << zipOf({{"safe.txt", 0100644, unicodePath("../evil")}}) << false;
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 but nothing more") << false;
        // Takes off the 22-byte end record and the last 8 bytes of the directory before it.
        QTest::newRow("cut off") << zipOf({{"install.sh"}}).chopped(30) << false;
    }

    void archiveEntries()
    {
        QFETCH(QByteArray, zip);
        QFETCH(bool, safe);
        QString reason;
        QCOMPARE(ArchiveCheck::check(zip, &reason), safe);
        // A refusal must give a reason, and an accepted archive must leave it empty.
        QCOMPARE(reason.isEmpty(), safe);
    }

    void serverSet_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("set");
        QTest::newRow("compiled-in default") << QString(UpdateSettings::defaultServerUrl) << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/Camlinq/" << true;
        QTest::newRow("https") << "https://download.example/Camlinq/" << true;
        // Upper case on purpose: the reserved name must be recognised whatever its case.
        QTest::newRow("reserved domain") << "http://INVALID/" << false;
        QTest::newRow("other scheme") << "ftp://download.example/" << false;
        QTest::newRow("no host") << "http:///Camlinq/" << false;
    }

    void serverSet()
    {
        QFETCH(QString, url);
        QFETCH(bool, set);
        QCOMPARE(UpdateSettings::isServerSet(url), set);
        // Asked again, as the check does on every request, after the row before asked another.
        QCOMPARE(UpdateSettings::isServerSet(url), set);
    }

    // Walks through the order of precedence: the environment wins over the settings file, and the
    // file wins over the compiled-in default.
    void settingsFileAndEnvironment()
    {
        // Sends QStandardPaths to its test locations, so it has to come before the first lookup of
        // a path.
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("CAMLINQ_UPDATE_SERVER");
        QCOMPARE(UpdateSettings::serverUrl(), QString(UpdateSettings::defaultServerUrl));
        QCOMPARE(UpdateSettings::publicKey(), QString(UpdateSettings::defaultPublicKey));
        QDir().mkpath(UpdateSettings::dataFolder());
        {
            // The inner scope matters: QSettings writes its pending values when it is destroyed,
            // so the file is complete before the next read.
            QSettings ini(UpdateSettings::settingsFile(), QSettings::IniFormat);
            // Stored without a final slash; the value read back below must have one.
            ini.setValue("Update/ServerUrl", "http://10.77.0.1/Camlinq");
            ini.setValue("Update/PublicKey", otherKey);
        }
        QCOMPARE(UpdateSettings::serverUrl(), QString("http://10.77.0.1/Camlinq/"));
        QCOMPARE(UpdateSettings::publicKey(), QString(otherKey));
        qputenv("CAMLINQ_UPDATE_SERVER", "http://127.0.0.1:1/");
        QCOMPARE(UpdateSettings::serverUrl(), QString("http://127.0.0.1:1/"));
        qunsetenv("CAMLINQ_UPDATE_SERVER");
        // The values are kept between calls: a changed or removed file must still show at once.
        {
            QSettings ini(UpdateSettings::settingsFile(), QSettings::IniFormat);
            ini.setValue("Update/ServerUrl", "http://10.77.0.2/Other/");
        }
        QCOMPARE(UpdateSettings::serverUrl(), QString("http://10.77.0.2/Other/"));
        // Only the address was rewritten, so the key from the first write must still be there.
        QCOMPARE(UpdateSettings::publicKey(), QString(otherKey));
        QFile::remove(UpdateSettings::settingsFile());
        QCOMPARE(UpdateSettings::serverUrl(), QString(UpdateSettings::defaultServerUrl));
        QCOMPARE(UpdateSettings::publicKey(), QString(UpdateSettings::defaultPublicKey));
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
