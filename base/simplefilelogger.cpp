/*
 * Gives the file-based logger one file name, set at construction.
 */
#include "simplefilelogger.h"

SimpleFileLogger::SimpleFileLogger(QString fileName, bool append)
    : FileBasedLogger(append), fileName(std::move(fileName))
{
}

QString SimpleFileLogger::getFileName()
{
    return fileName;
}
