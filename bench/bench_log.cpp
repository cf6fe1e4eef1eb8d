// Lines per second through the application's log path (module log function ->
// log system -> AutoSerialFileLogger, one flush per line) against a plain
// fwrite + fflush loop writing the same lines.
//
//   bench_log [lines]      (default 200000; writes into a temporary folder)

#include "log/camlinqlog.h"
#include "autoserialfilelogger.h"
#include "logsystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
    QTemporaryDir dir;
    if (!dir.isValid() || lines <= 0) {
        fprintf(stderr, "usage: bench_log [lines]\n");
        return 2;
    }

    LogSystem* logSystem = LogSystem::getSysLogSystem();
    AutoSerialFileLogger logger(dir.path() + "/OrluCamlinq-YYMMDD-999.log");
    logSystem->setLogLevel(LogSystem::MAJOR_MSG);
    logSystem->setLogger(&logger);
    logSystem->startLog();

    QElapsedTimer timer;
    timer.start();
    for (long i = 0; i < lines; ++i)
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Get VISCA: IP=[%s], status=[%d]", "10.77.0.21", int(i));
    const double logSeconds = timer.nsecsElapsed() / 1e9;
    logSystem->stopLog();
    logSystem->setLogger(nullptr);

    // The same lines, formatted up front so only the writing is measured.
    FILE* plain = fopen(QString(dir.path() + "/plain.log").toLocal8Bit().constData(), "a");
    if (!plain)
        return 1;
    const QByteArray prefix = QString("%1 %2 %3 : ")
                                  .arg(QString("MAJOR MSG").leftJustified(13, ' '),
                                       QTime::currentTime().toString("hh:mm:ss.zzz"), "Camlinq/Camlinq")
                                  .toLatin1();
    timer.restart();
    for (long i = 0; i < lines; ++i) {
        const QByteArray line = prefix + "Get VISCA: IP=[10.77.0.21], status=[" + QByteArray::number(qlonglong(i)) + "]\n";
        fwrite(line.constData(), 1, size_t(line.size()), plain);
        fflush(plain);
    }
    const double plainSeconds = timer.nsecsElapsed() / 1e9;
    fclose(plain);

    const double logRate = lines / logSeconds;
    const double plainRate = lines / plainSeconds;
    printf("lines:                 %ld\n", lines);
    printf("_CamlinqLog::log:      %.0f lines/s (%.3f s)\n", logRate, logSeconds);
    printf("fwrite+fflush:         %.0f lines/s (%.3f s)\n", plainRate, plainSeconds);
    printf("ratio log/plain:       %.2f\n", logRate / plainRate);
    return 0;
}
