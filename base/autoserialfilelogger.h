#pragma once

#include "filebasedlogger.h"
#include "orlubase_export.h"

#include <QDate>

// File logger whose name carries the date and the first free serial of the
// day, e.g. "dir/App-YYMMDD-999.log" -> "dir/App-261217-003.log". The name is
// chosen once per object.
class ORLUBASE_EXPORT AutoSerialFileLogger : public FileBasedLogger
{
public:
    // "Today" comes from clock.
    explicit AutoSerialFileLogger(QString pattern, const Clock& clock = Clock::system());
    QString getFileName() override;

private:
    bool hasDatePattern = false;
    bool fourDigitYear = false;
    int32_t serialDigits = 0;
    QString prefix;
    QString suffix;
    int32_t serial = 1;
    QDate date;
    QString currentFileName;
};
