/*
 * Holds the installed version and orders two dotted versions by their first differing part, from
 * the left.
 */
#include "updateversion.h"

#include <QStringList>

const char* const UpdateVersion::current = "1.1.1010.0";

namespace
{
qulonglong partValue(const QStringList& parts, int index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const qulonglong value = parts[index].trimmed().toULongLong(&ok, 10);
    return ok ? value : 0;
}
} // namespace

int UpdateVersion::compare(const QString& a, const QString& b)
{
    const QStringList left = a.trimmed().split('.');
    const QStringList right = b.trimmed().split('.');
    const int count = qMax(left.size(), right.size());
    for (int i = 0; i < count; ++i) {
        const qulonglong l = partValue(left, i);
        const qulonglong r = partValue(right, i);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}
