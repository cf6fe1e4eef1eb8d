#pragma once

#include <QString>

// Release versions such as "1.1.1010.0", compared part by part as numbers.
class UpdateVersion
{
public:
    // The installed program's version.
    static const char* const current;

    // <0, 0 or >0 as a is older than, equal to or newer than b. Missing parts
    // count as 0 (1.2 == 1.2.0); a part that is not a number counts as 0, so
    // garbage never outranks a real release.
    static int compare(const QString& a, const QString& b);
    static bool isNewer(const QString& candidate, const QString& than)
    {
        return compare(candidate, than) > 0;
    }
};
