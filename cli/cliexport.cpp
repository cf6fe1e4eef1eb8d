/*
 * Does one search and writes its result as a Prometheus text file, together with a state file that
 * lets later runs still list cameras that have gone silent. runExport checks the options first,
 * then reads the old state, searches and judges, merges the replies with that state, asks for
 * power states if wanted, and writes the new state before the export. A failed search or write
 * ends the run with ExitFailed. The state file is bound to the export path, so exports to
 * different files do not share their memory.
 */
#include "cliexport.h"

#include "cliargs.h"
#include "clicheck.h"
#include "clicommand.h"
#include "clioperations.h"
#include "cliprometheus.h"
#include "log/camlinqlog.h"
#include "search/searchtypesetting.h"
#include "visca/viscapowerinquiry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace CliExport
{

namespace
{
using namespace CliCommand;

constexpr qint64 kMaxStateBytes = 64 << 20;
constexpr int kPowerInquiryMs = 2000;
constexpr double kMaxForgetDays = 3650;

void warn(const QString& text)
{
    fprintf(stderr, "camlinq-cli: %s\n", text.toLocal8Bit().constData());
}

// Written whole or not at all: a temporary file beside the target, renamed over it.
bool writeAtomically(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
                     QString* error)
{
    // Nothing at the path changes until commit renames the temporary file; the permissions are set
    // before the data goes in, so the content never sits there under other rights.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) ||
        file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        // Comes after errorString is read, because cancelling sets an error text of its own.
        file.cancelWriting();
        return false;
    }
    return true;
}

// One state file per exported file: two timers writing two files (two
// adapters) do not take each other's cameras for gone.
QString stateFileFor(const QString& exportPath)
{
    // Only the folder is made canonical, since the file itself may not exist yet. Run from
    // /srv/metrics, a.prom and /srv/metrics/a.prom thus give the same hash and share one state
    // file. The folder must exist, which runExport has checked.
    const QFileInfo info(exportPath);
    const QString absolute = QDir(info.absolutePath()).canonicalPath() + '/' + info.fileName();
    const QByteArray hash = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex();
    return stateFolder() + "export-" + QString::fromLatin1(hash.left(16)) + ".json";
}

// Turns a search mask into the numbers of its set bits among the lowest three: mask 5 gives 0 and
// 2.
QList<int> typesOf(int mask)
{
    QList<int> types;
    for (int bit = 0; bit < 3; ++bit)
        if (mask & (1 << bit))
            types << bit;
    return types;
}

// MAC -> on/standby for the utility cameras that answered the power inquiry.
// An address two cameras report cannot tell whose answer it is: left out.
bool inquirePower(const searchInfoList& heard, QHash<QString, bool>* out)
{
    QHash<QString, QString> macByIp;
    QSet<QString> shared;
    for (const searchInfoPtr& d : heard) {
        if (d->searchType != 0 || !CliArgs::ipv4(d->ip) || d->ip == "0.0.0.0")
            continue;
        const QString mac = d->mac.toLower();
        if (macByIp.contains(d->ip) && macByIp.value(d->ip) != mac)
            shared.insert(d->ip);
        macByIp.insert(d->ip, mac);
    }
    // Removed only after the loop: taken out at once, an address would come back with a third
    // camera's reply and look unshared.
    for (const QString& ip : qAsConst(shared))
        macByIp.remove(ip);
    ViscaPowerInquiry inquiry;
    QEventLoop loop;
    QObject::connect(&inquiry, &ViscaPowerInquiry::finished, &loop, &QEventLoop::quit);
    if (!inquiry.start(macByIp.keys(), kPowerInquiryMs))
        return false;
    loop.exec();
    const QHash<QString, bool> states = inquiry.states();
    for (auto it = states.begin(); it != states.end(); ++it)
        out->insert(macByIp.value(it.key()), it.value());
    return true;
}
} // namespace

QString stateFolder()
{
    // Only an absolute XDG_STATE_HOME counts, as the base-directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + "/.local/state";
    // cleanPath drops a trailing slash, so /var/state/ gives /var/state/camlinq/. The closing
    // slash is needed, as stateFileFor appends the file name directly.
    return QDir::cleanPath(base) + "/camlinq/";
}

int runExport(const QStringList& args, const SearchAddress& searchAddress)
{
    QCommandLineParser p;
    const QCommandLineOption prometheus(
        "prometheus", "Write the Prometheus text format to FILE (atomically, mode 0644).", "FILE");
    const QCommandLineOption adapter(
        "adapter", "Judge the problems against this adapter's network, as check does (default: the first).",
        "IPV4");
    const QCommandLineOption any("any", "Judge the problems against every adapter's network.");
    const QCommandLineOption timeout("timeout", "Seconds to collect replies (default 5).", "SECONDS", "5");
    const QCommandLineOption type(
        "type",
        "Kinds to look for: utility (IP cameras), doccam (wireless document cameras), "
        "box (control boxes), joined by \",\", or all (default utility).",
        "KINDS", "utility");
    const QCommandLineOption power(
        "power", "Ask each camera for its power state (VISCA inquiry only: nothing is switched on).");
    const QCommandLineOption forget(
        "forget-after", "Days a camera that stopped answering is still reported, as down (default 7).",
        "DAYS", "7");
    p.addOptions({prometheus, adapter, any, timeout, type, power, forget});
    int code = ExitOk;
    if (!parse(p, args,
               "camlinq-cli export: one search, written for node_exporter's textfile collector.\n"
               "Every sender's reply is heard, as check does; the cameras heard by earlier exports to the\n"
               "same FILE stay listed as down until --forget-after. Exit status 1 when the search or the\n"
               "write failed (FILE is left as it was).",
               &code))
        return code;
    const QString path = p.value(prometheus);
    if (!p.isSet(prometheus) || path.isEmpty())
        return usageError("--prometheus: the file to write is required");
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return usageError("--prometheus: no folder " + target.absolutePath());
    if (target.isDir())
        return usageError("--prometheus: " + path + " is a folder");
    // The folder's right counts, not the file's, because the new file is created beside the target
    // and renamed over it.
    if (!folder.isWritable())
        return usageError("--prometheus: cannot write in " + target.absolutePath());
    const std::optional<int> mask = SearchTypeSetting::parse(p.value(type));
    if (!mask)
        return usageError("--type: utility, doccam, box or all expected, got " + p.value(type));
    double seconds = 0;
    if (!CliCommand::seconds(p, timeout, &seconds, &code))
        return code;
    const std::optional<double> days = CliArgs::seconds(p.value(forget), kMaxForgetDays);
    if (!days)
        return usageError("--forget-after: days between 0 and 3650 expected, got " + p.value(forget));

    CliOperations ops;
    QString address;
    if (!searchAddress(p, ops, &address, &code))
        return code;

    // Made and narrowed to the owner on each run, also when the folder already exists, and before
    // the search, so a run without a place for its state does not search.
    const QString stateDir = stateFolder();
    if (!QDir().mkpath(stateDir) ||
        !QFile::setPermissions(stateDir,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        warn("cannot make the state folder " + stateDir);
        return ExitFailed;
    }
    const QString statePath = stateFileFor(path);
    CliPrometheus::State previous;
    QFile stateFile(statePath);
    if (stateFile.exists()) {
        // Stays empty when the file cannot be opened, is too large or does not parse; each case
        // ends in the warning and an empty previous state. A first run has no file and skips this
        // silently.
        std::optional<CliPrometheus::State> read;
        if (stateFile.open(QIODevice::ReadOnly) && stateFile.size() <= kMaxStateBytes)
            read = CliPrometheus::parseState(stateFile.read(kMaxStateBytes));
        if (read)
            previous = *read;
        else
            warn("the state file " + statePath +
                 " is unusable; the cameras of earlier exports are forgotten");
        stateFile.close();
    }

    ops.setSearchType(*mask);
    QElapsedTimer clock;
    clock.start();
    QString error;
    const CliCheck::Judged judged = CliCheck::searchAndJudge(ops, address, seconds, &error);
    const double searchSeconds = double(clock.elapsed()) / 1000;
    // Leaves before anything is written: merging an empty result could report every known camera
    // as down.
    if (!error.isEmpty()) {
        warn(error);
        return ExitFailed;
    }

    CliPrometheus::Export out;
    out.nowMs = QDateTime::currentMSecsSinceEpoch();
    // The limit is handed over in milliseconds: the default 7 days become 7 times 86400 times
    // 1000, which is 604800000.
    out.cameras = CliPrometheus::merged(previous, judged.devices, out.nowMs, qint64(*days * 86400 * 1000));
    // out.cameras also holds cameras from earlier exports; this set marks those that answered now.
    // Devices without a MAC cannot be told apart and are skipped.
    for (const searchInfoPtr& d : judged.devices)
        if (!d->mac.isEmpty())
            out.heard.insert(d->mac.toLower());
    out.searchedTypes = typesOf(*mask);
    out.problems = judged.problems;
    out.searchSeconds = searchSeconds;
    if (p.isSet(power)) {
        // Stays true when the inquiry cannot start; powerOn is then empty and the export still
        // goes ahead.
        out.powerAsked = true;
        if (!inquirePower(judged.devices, &out.powerOn))
            warn("no socket for the VISCA power inquiry: the power states are left out");
    }

    // State first: if this write fails, the export file keeps its old content. If only the later
    // write fails, the state already holds this run's cameras.
    if (!writeAtomically(statePath, CliPrometheus::stateJson(out.cameras),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error)) {
        warn("cannot write the state file " + statePath + ": " + error);
        return ExitFailed;
    }
    if (!writeAtomically(path, CliPrometheus::exposition(out),
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther,
                         &error)) {
        warn("cannot write " + path + ": " + error);
        return ExitFailed;
    }
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "export: %d camera(s) heard, %d listed, %d problem(s)",
                     int(out.heard.size()), int(out.cameras.size()), int(out.problems.size()));
    return ExitOk;
}

} // namespace CliExport
