/*
 * Carries a checked plan out on the cameras and reports what became of each row. One search gives
 * the state before; run() classifies every row against it and starts sending only when there is no
 * conflict and no dry run. The rows then go out one at a time, each accepted one followed by a
 * search of its own that decides between applied and not verified. The counts, the exit code and
 * the text and JSON reports are all derived from the finished Report, so they agree with one
 * another.
 */
#include "cliapply.h"

#include "cliformat.h"

#include "clioperations.h"
#include "log/camlinqlog.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

namespace CliApply
{

namespace
{

// The keys are lower-case, so a row finds its camera only when its MAC is in lower case too. When
// two answers carry the same MAC, the later one in the list replaces the earlier.
QHash<QString, searchInfoPtr> byMac(const searchInfoList& found)
{
    QHash<QString, searchInfoPtr> out;
    for (const searchInfoPtr& d : found)
        out.insert(d->mac.toLower(), d);
    return out;
}

// The "no change" text shows up when force lets a row through whose camera already matches.
QString summary(const QStringList& changes)
{
    return changes.isEmpty() ? QString("no change") : changes.join("; ");
}

void log(const Outcome& o)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "apply line %d mac %s: %s", o.row.line,
                     o.row.mac.toLatin1().constData(), statusText(o.status).toLatin1().constData());
}

// The settings before, planned and after all pass through here, so the three objects of a JSON row
// have the same keys and can be compared field by field.
QJsonObject settingsObject(const CliPlan::Settings& s)
{
    return {{"name", s.name},       {"dhcp", s.dhcp}, {"ip", s.ip},    {"mask", s.mask},
            {"gateway", s.gateway}, {"dns1", s.dns1}, {"dns2", s.dns2}};
}

} // namespace

// There is no default label, so a compiler that checks enum switches can point out a new Status
// missing here. The words go into the log, the progress lines and both report formats.
QString statusText(Status status)
{
    switch (status) {
    case Status::Applied:
        return "applied";
    case Status::Refused:
        return "refused";
    case Status::NotFound:
        return "not found";
    case Status::NotVerified:
        return "not verified";
    case Status::Planned:
        return "planned";
    case Status::Unchanged:
        return "unchanged";
    case Status::NotSent:
        break;
    }
    return "not sent";
}

Report run(CliOperations& ops, const QList<CliPlan::Row>& rows, const Options& options,
           const std::function<void(const QString&)>& progress)
{
    // The plan name is not set here; reportJson prints whatever the caller stores in it.
    Report report;
    report.dryRun = options.dryRun;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "apply plan: %d rows%s", rows.size(),
                     options.dryRun ? ", dry run" : "");
    const searchInfoList found = ops.search(options.searchAddress, options.searchSeconds);
    if (!ops.searchError().isEmpty()) // nothing is sent without a search
        return report;
    const QHash<QString, searchInfoPtr> cameras = byMac(found);
    const CliPlan::Check check = CliPlan::check(rows, found);
    report.conflicts = check.blocking;

    // Every row is classified before the first send, so a dry run or a run stopped by conflicts
    // still reports each of them.
    for (const CliPlan::Row& row : rows) {
        Outcome o;
        o.row = row;
        if (const searchInfoPtr camera = cameras.value(row.mac)) {
            o.found = true;
            o.before = CliPlan::current(*camera);
            o.planned = CliPlan::planned(row, *camera);
            const QStringList changes = CliPlan::changes(o.before, o.planned);
            // Nothing to write: sending the same record again only costs the refusal window.
            if (changes.isEmpty() && !options.force) {
                o.status = Status::Unchanged;
                o.detail = "already has the planned settings";
            } else {
                // NotSent is provisional: the sending loop replaces it, and it remains only when
                // conflicts end the run first.
                o.status = options.dryRun ? Status::Planned : Status::NotSent;
                o.detail = summary(changes);
            }
        } else {
            o.status = Status::NotFound;
            o.detail = "did not answer the search";
        }
        report.rows << o;
    }
    if (!report.conflicts.isEmpty())
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "apply plan: %d conflicts, nothing sent",
                         report.conflicts.size());
    if (!report.conflicts.isEmpty() || options.dryRun)
        return report;

    const int total = report.rows.size();
    for (int i = 0; i < total; ++i) {
        // The reference writes straight into the report, so the list must not grow or shrink
        // inside this loop.
        Outcome& o = report.rows[i];
        const QString who = QString("[%1/%2] %3").arg(i + 1).arg(total).arg(o.row.mac);
        // Rows without a camera have nowhere to go and matching rows need no write; of the two,
        // only the matching ones are logged.
        if (!o.found || o.status == Status::Unchanged) {
            if (o.found)
                log(o);
            progress(who + ": " + statusText(o.status));
            continue;
        }
        SettingsRequest request;
        request.mac = o.row.mac;
        request.dhcp = o.planned.dhcp;
        request.ip = o.planned.ip;
        request.mask = o.planned.mask;
        request.gateway = o.planned.gateway;
        request.dns1 = o.planned.dns1;
        request.dns2 = o.planned.dns2;
        request.keepName = false;
        request.name = o.planned.name;
        request.user = options.user;
        request.password = options.password;
        QString error;
        // A false return counts as refused whatever its cause, with the error text as detail, and
        // the run goes on with the next row.
        if (!ops.sendSettings(*cameras.value(o.row.mac), request, &error)) {
            o.status = Status::Refused;
            o.detail = error;
        } else {
            // An accepted request does not prove the change, so the camera is searched for again
            // by its MAC.
            const searchInfoPtr now = ops.checkSearch(o.row.mac, options.searchSeconds);
            if (!now) {
                o.status = Status::NotVerified;
                o.detail = "did not answer after the change";
            } else {
                o.seenAfter = true;
                o.after = CliPlan::current(*now);
                // This is the comparison of the first pass with the fresh answer on the left: an
                // empty list means applied, otherwise it names what still differs.
                const QStringList left = CliPlan::changes(o.after, o.planned);
                o.status = left.isEmpty() ? Status::Applied : Status::NotVerified;
                if (!left.isEmpty())
                    o.detail = "answers with other settings (now -> planned): " + left.join("; ");
            }
        }
        log(o);
        // For an applied row the detail is still the list of changes made in the first pass.
        progress(who + ": " + statusText(o.status) + " (" + o.detail + ")");
    }
    return report;
}

// What counts as changed depends on the kind of run, and whatever is neither changed nor unchanged
// is failed. A real run with three rows applied, one unchanged and one not found gives 3, 1 and 1.
Summary summarize(const Report& report)
{
    Summary s;
    const Status changed = report.dryRun ? Status::Planned : Status::Applied;
    for (const Outcome& o : report.rows) {
        if (o.status == changed)
            ++s.changed;
        else if (o.status == Status::Unchanged)
            ++s.unchanged;
        else
            ++s.failed;
    }
    return s;
}

// Conflicts are tested on their own because a dry run can have them while all its rows are planned
// and none counts as failed.
int exitCode(const Report& report)
{
    return report.conflicts.isEmpty() && summarize(report).failed == 0 ? 0 : 1;
}

QByteArray reportText(const Report& report)
{
    QByteArray out;
    if (!report.conflicts.isEmpty()) {
        out += "Conflicts, nothing was sent:\n";
        for (const CliPlan::Problem& p : report.conflicts)
            out += QString("  line %1: %2\n").arg(p.line).arg(p.text).toUtf8();
        out += "\n";
    }
    QList<QStringList> table{{"Line", "MAC Address", "Name", "Result", report.dryRun ? "Changes" : "Detail"}};
    QMap<int, int> counts; // by status
    for (const Outcome& o : report.rows) {
        const QString name = o.found ? o.planned.name : o.row.name;
        table << QStringList{QString::number(o.row.line), o.row.mac, CliPlan::printable(name),
                             statusText(o.status), o.detail};
        ++counts[int(o.status)];
    }
    out += CliFormat::table(table);
    QStringList parts;
    // This list fixes the order of the totals and leaves out those at zero; a status missing from
    // it would be missing from the line.
    for (Status s : {Status::Applied, Status::Unchanged, Status::Refused, Status::NotFound,
                     Status::NotVerified, Status::Planned, Status::NotSent})
        if (counts.value(int(s)))
            parts << QString("%1 %2").arg(counts.value(int(s))).arg(statusText(s));
    out += QString("%1 rows: %2\n").arg(report.rows.size()).arg(parts.join(", ")).toUtf8();
    const Summary sum = summarize(report);
    out += QString("changed %1, unchanged %2, failed %3\n")
               .arg(sum.changed)
               .arg(sum.unchanged)
               .arg(sum.failed)
               .toUtf8();
    return out;
}

QByteArray reportJson(const Report& report)
{
    QJsonArray conflicts;
    for (const CliPlan::Problem& p : report.conflicts)
        conflicts.append(QJsonObject{{"line", p.line}, {"message", p.text}});
    QJsonArray rows;
    for (const Outcome& o : report.rows) {
        QJsonObject row{
            {"line", o.row.line}, {"mac", o.row.mac}, {"status", statusText(o.status)}, {"detail", o.detail}};
        if (o.found) {
            row.insert("current", settingsObject(o.before));
            row.insert("planned", settingsObject(o.planned));
        }
        // A camera that answered with other settings has this object too, so its presence does not
        // mean applied.
        if (o.seenAfter)
            row.insert("after", settingsObject(o.after));
        rows.append(row);
    }
    const Summary sum = summarize(report);
    const QJsonObject top{
        {"plan", report.plan},
        {"dryRun", report.dryRun},
        {"summary",
         QJsonObject{{"changed", sum.changed}, {"unchanged", sum.unchanged}, {"failed", sum.failed}}},
        {"conflicts", conflicts},
        {"rows", rows},
        {"ok", exitCode(report) == 0}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

QByteArray errorsText(const QString& plan, const CliPlan::Problems& errors)
{
    QByteArray out;
    for (const CliPlan::Problem& p : errors)
        out += QString("%1:%2: %3\n").arg(plan).arg(p.line).arg(p.text).toUtf8();
    return out;
}

// Carries the same problems as errorsText, but names the plan once at the top instead of on each
// line.
QByteArray errorsJson(const QString& plan, const CliPlan::Problems& errors)
{
    QJsonArray list;
    for (const CliPlan::Problem& p : errors)
        list.append(QJsonObject{{"line", p.line}, {"message", p.text}});
    return QJsonDocument(QJsonObject{{"plan", plan}, {"errors", list}}).toJson(QJsonDocument::Indented);
}

} // namespace CliApply
