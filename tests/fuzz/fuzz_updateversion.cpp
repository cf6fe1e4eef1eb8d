// The comparison of the update configuration's release versions on
// arbitrary texts (the configuration itself is read through QSettings files
// inside the download manager, not by a pure function). The input is three
// versions separated by 0x01. Properties: the order is a total preorder
// (reflexive, antisymmetric, transitive); trailing ".0" parts change
// nothing; a text with no numeric part never outranks anything.

#include "fuzzcheck.h"

#include "update/updateversion.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> raw = QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\x01');
    QStringList v;
    for (int i = 0; i < 3; ++i)
        v << (i < raw.size() ? QString::fromLatin1(raw[i]) : QString());

    for (const QString& a : v) {
        FUZZ_CHECK(UpdateVersion::compare(a, a) == 0);
        FUZZ_CHECK(UpdateVersion::compare(a + ".0", a) == 0);
        for (const QString& b : v) {
            const int ab = UpdateVersion::compare(a, b);
            FUZZ_CHECK(ab >= -1 && ab <= 1);
            FUZZ_CHECK(UpdateVersion::compare(b, a) == -ab);
            FUZZ_CHECK(UpdateVersion::isNewer(a, b) == (ab > 0));
            for (const QString& c : v)
                if (ab <= 0 && UpdateVersion::compare(b, c) <= 0)
                    FUZZ_CHECK(UpdateVersion::compare(a, c) <= 0);
        }
        bool numeric = false;
        for (const QString& part : a.trimmed().split('.')) {
            bool ok = false;
            part.trimmed().toULongLong(&ok, 10);
            numeric = numeric || ok;
        }
        if (!numeric)
            for (const QString& b : v)
                FUZZ_CHECK(UpdateVersion::compare(a, b) <= 0);
    }
    return 0;
}
