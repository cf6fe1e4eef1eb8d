/*
 * Splits a name pattern into prefix, date form, serial width and suffix, then joins them with
 * today's date and the first serial whose file does not exist. A pattern without the date and
 * nines serves whole as the name.
 */
#include "autoserialfilelogger.h"

#include <QFileInfo>

AutoSerialFileLogger::AutoSerialFileLogger(QString pattern, const Clock& clock)
    : FileBasedLogger(true, clock), prefix(pattern), date(clock.today())
{
    const int d = pattern.lastIndexOf('-');
    if (d < 6)
        return;
    int nines = 0;
    while (d + 1 + nines < pattern.size() && pattern.at(d + 1 + nines) == '9')
        ++nines;
    if (nines == 0)
        return;
    if (pattern.mid(d - 6, 6).toUpper() != "YYMMDD")
        return;
    serialDigits = nines;
    suffix = pattern.mid(d + 1 + nines);
    if (d >= 8 && pattern.mid(d - 8, 8).toUpper() == "YYYYMMDD") {
        fourDigitYear = true;
        prefix = pattern.left(d - 8);
    } else {
        prefix = pattern.left(d - 6);
    }
    hasDatePattern = true;
}

QString AutoSerialFileLogger::getFileName()
{
    if (!hasDatePattern)
        return prefix;
    const QDate now = clock.today();
    if (now != date) {
        date = now;
        serial = 1;
    }
    if (!currentFileName.isEmpty())
        return currentFileName;
    const QString base = prefix + date.toString(fourDigitYear ? "yyyyMMdd" : "yyMMdd") + "-";
    QString candidate;
    do {
        // Pads but never cuts: with three nines, serial 3 gives "003" and 1000 stays "1000".
        candidate = base + QString::number(serial).rightJustified(serialDigits, '0') + suffix;
        ++serial;
    } while (QFileInfo::exists(candidate));
    currentFileName = candidate;
    return currentFileName;
}
