// Lines per second through the application's log path (module log function ->
// log system -> AutoSerialFileLogger, every line on disk when the call
// returns) against a plain fwrite + fflush loop writing the same lines, both
// in this program and so built with the same flags.
//
//   bench_log [lines] [rounds]   (default 200000 lines, 5 rounds; writes into a temporary folder)
//
// Each round writes the lines once each way, one after the other; the ratio
// printed last is the median of the rounds' ratios.

#include "autoserialfilelogger.h"
#include "log/camlinqlog.h"
#include "logsystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    if (!dir.isValid() || lines <= 0 || rounds <= 0) {
        fprintf(stderr, "usage: bench_log [lines] [rounds]\n");
        return 2;
    }

    LogSystem* logSystem = LogSystem::getSysLogSystem();
    AutoSerialFileLogger logger(dir.path() + "/OrluCamlinq-YYMMDD-999.log");
    logSystem->setLogLevel(LogSystem::MAJOR_MSG);
    logSystem->setLogger(&logger);
    logSystem->startLog();
    FILE* plain = fopen(QString(dir.path() + "/plain.log").toLocal8Bit().constData(), "a");
    if (!plain)
        return 1;

    std::vector<double> ratios;
    double logTotal = 0, plainTotal = 0;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        for (long i = 0; i < lines; ++i)
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "Get VISCA: IP=[%s], status=[%d]", "10.77.0.21", int(i));
        const double logSeconds = timer.nsecsElapsed() / 1e9;

        // The same lines, the fixed part formatted up front.
        const QByteArray prefix = QString("%1 %2 %3 : ")
                                      .arg(QString("MAJOR MSG").leftJustified(13, ' '),
                                           QTime::currentTime().toString("hh:mm:ss.zzz"), "Camlinq/Camlinq")
                                      .toLatin1();
        timer.restart();
        for (long i = 0; i < lines; ++i) {
            const QByteArray line =
                prefix + "Get VISCA: IP=[10.77.0.21], status=[" + QByteArray::number(qlonglong(i)) + "]\n";
            fwrite(line.constData(), 1, size_t(line.size()), plain);
            fflush(plain);
        }
        const double plainSeconds = timer.nsecsElapsed() / 1e9;
        logTotal += logSeconds;
        plainTotal += plainSeconds;
        ratios.push_back(plainSeconds / logSeconds);
        printf("round %d: _CamlinqLog::log %.0f lines/s, fwrite+fflush %.0f lines/s, ratio %.2f\n", round + 1,
               lines / logSeconds, lines / plainSeconds, plainSeconds / logSeconds);
    }
    fclose(plain);
    logSystem->stopLog();
    logSystem->setLogger(nullptr);

    std::sort(ratios.begin(), ratios.end());
    const double median = rounds % 2 ? ratios[rounds / 2] : (ratios[rounds / 2 - 1] + ratios[rounds / 2]) / 2;
    printf("lines:                 %ld x %d rounds\n", lines, rounds);
    printf("_CamlinqLog::log:      %.0f lines/s (%.3f s)\n", lines * rounds / logTotal, logTotal);
    printf("fwrite+fflush:         %.0f lines/s (%.3f s)\n", lines * rounds / plainTotal, plainTotal);
    printf("ratio log/plain:       %.2f (median of %d rounds)\n", median, rounds);
    return 0;
}
