#pragma once

#include "filebasedlogger.h"
#include "orlubase_export.h"

#include <QDate>
#include <functional>

// File logger whose name carries the date and the first free serial of the
// day, e.g. "dir/App-YYMMDD-999.log" -> "dir/App-261217-003.log". The name is
// chosen once per object.
class ORLUBASE_EXPORT AutoSerialFileLogger : public FileBasedLogger
{
public:
    explicit AutoSerialFileLogger(QString pattern);
    QString getFileName() override;

    // Test seam: the calendar the logger reads "today" from.
    static void setDateSource(std::function<QDate()> source);

private:
    static QDate today();

    bool hasDatePattern = false;
    bool fourDigitYear = false;
    int32_t serialDigits = 0;
    QString prefix;
    QString suffix;
    int32_t serial = 1;
    QDate date;
    QString currentFileName;
};
