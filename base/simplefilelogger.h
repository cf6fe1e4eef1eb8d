/*
 * Declares a file logger that keeps the file name given to its constructor.
 */
#pragma once

#include "filebasedlogger.h"
#include "orlubase_export.h"

class ORLUBASE_EXPORT SimpleFileLogger : public FileBasedLogger
{
public:
    SimpleFileLogger(QString fileName, bool append);
    QString getFileName() override;

private:
    QString fileName;
};
