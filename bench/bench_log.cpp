// Lines per second through the application's log path (module log function ->
// log system -> AutoSerialFileLogger, every line on disk when the call
// returns) against two bare loops writing the same lines, all in this
// program and so built with the same flags:
//  - snprintf + fwrite + fflush: each line formatted whole, time included;
//  - fwrite + fflush: the fixed part of the line formatted once up front.
//
//   bench_log [lines] [rounds]   (default 200000 lines, 5 rounds; writes into a temporary folder)
//
// Each round writes the lines once each way, one after the other; the ratios
// printed last are the medians of the rounds' ratios. The three loops are
// functions of their own, so bench/run_log_bench.sh can count their
// instructions with callgrind (--toggle-collect).

#include "autoserialfilelogger.h"
#include "log/camlinqlog.h"
#include "logsystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTime>

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
__attribute__((noinline)) void logLines(long lines)
{
    for (long i = 0; i < lines; ++i)
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Get VISCA: IP=[%s], status=[%d]", "10.77.0.21", int(i));
}

__attribute__((noinline)) void snprintfLines(FILE* out, long lines)
{
    static const char* const level = "MAJOR MSG";
    for (long i = 0; i < lines; ++i) {
        // The broken-down time once per second, as any logger would keep it.
        static time_t second = -1;
        static tm local{};
        timeval now{};
        gettimeofday(&now, nullptr);
        if (now.tv_sec != second) {
            localtime_r(&now.tv_sec, &local);
            second = now.tv_sec;
        }
        char line[256];
        const int n =
            snprintf(line, sizeof line, "%-13s %02d:%02d:%02d.%03d %s : Get VISCA: IP=[%s], status=[%d]\n",
                     level, local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_usec / 1000),
                     "Camlinq/Camlinq", "10.77.0.21", int(i));
        fwrite(line, 1, size_t(n), out);
        fflush(out);
    }
}

__attribute__((noinline)) void plainLines(FILE* out, const QByteArray& prefix, long lines)
{
    for (long i = 0; i < lines; ++i) {
        const QByteArray line =
            prefix + "Get VISCA: IP=[10.77.0.21], status=[" + QByteArray::number(qlonglong(i)) + "]\n";
        fwrite(line.constData(), 1, size_t(line.size()), out);
        fflush(out);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
} // namespace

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

    FILE* formatted = fopen(QString(dir.path() + "/snprintf.log").toLocal8Bit().constData(), "a");
    if (!formatted)
        return 1;

    std::vector<double> ratios, formattedRatios;
    double logTotal = 0, plainTotal = 0, formattedTotal = 0;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        logLines(lines);
        const double logSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        snprintfLines(formatted, lines);
        const double formattedSeconds = timer.nsecsElapsed() / 1e9;

        // The same lines, the fixed part formatted up front.
        const QByteArray prefix = QString("%1 %2 %3 : ")
                                      .arg(QString("MAJOR MSG").leftJustified(13, ' '),
                                           QTime::currentTime().toString("hh:mm:ss.zzz"), "Camlinq/Camlinq")
                                      .toLatin1();
        timer.restart();
        plainLines(plain, prefix, lines);
        const double plainSeconds = timer.nsecsElapsed() / 1e9;
        logTotal += logSeconds;
        plainTotal += plainSeconds;
        formattedTotal += formattedSeconds;
        ratios.push_back(plainSeconds / logSeconds);
        formattedRatios.push_back(formattedSeconds / logSeconds);
        printf("round %d: _CamlinqLog::log %.0f lines/s, snprintf+fwrite+fflush %.0f lines/s (ratio %.2f), "
               "fwrite+fflush %.0f lines/s (ratio %.2f)\n",
               round + 1, lines / logSeconds, lines / formattedSeconds, formattedSeconds / logSeconds,
               lines / plainSeconds, plainSeconds / logSeconds);
    }
    fclose(plain);
    fclose(formatted);
    logSystem->stopLog();
    logSystem->setLogger(nullptr);

    printf("lines:                   %ld x %d rounds\n", lines, rounds);
    printf("_CamlinqLog::log:        %.0f lines/s (%.3f s)\n", lines * rounds / logTotal, logTotal);
    printf("snprintf+fwrite+fflush:  %.0f lines/s (%.3f s)\n", lines * rounds / formattedTotal,
           formattedTotal);
    printf("fwrite+fflush:           %.0f lines/s (%.3f s)\n", lines * rounds / plainTotal, plainTotal);
    printf("ratio log/snprintf:      %.2f (median of %d rounds)\n", median(formattedRatios), rounds);
    printf("ratio log/plain:         %.2f (median of %d rounds)\n", median(ratios), rounds);
    return 0;
}
