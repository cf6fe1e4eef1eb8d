#pragma once

#include "cliplan.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class CliOperations;

// camlinq-cli apply: a checked plan, one search, then the rows one by one.
namespace CliApply
{

enum class Status {
    Applied,     // written and seen with the planned settings
    Refused,     // the camera refused the user ID or password
    NotFound,    // did not answer the first search
    NotVerified, // written, but not seen with the planned settings
    Planned,     // dry run: would be written
    NotSent,     // conflicts stopped the run
    Unchanged,   // the camera answered with the planned settings already: not written
};
QString statusText(Status status);

struct Outcome {
    CliPlan::Row row;
    Status status = Status::NotSent;
    QString detail;
    bool found = false;
    CliPlan::Settings before, planned, after; // before/planned when found, after when seen again
    bool seenAfter = false;
};

struct Report {
    QString plan;
    bool dryRun = false;
    CliPlan::Problems conflicts;
    QList<Outcome> rows;
};

struct Options {
    QString user, password;
    QString searchAddress;
    double searchSeconds = 5;
    bool dryRun = false;
    // Write rows whose camera has the planned settings already.
    bool force = false;
};

// The classification of a run, as configuration tools count it: changed
// (applied; in a dry run, would be written), unchanged, failed (the rest).
struct Summary {
    int changed = 0, unchanged = 0, failed = 0;
};
Summary summarize(const Report& report);

// Runs the plan; `progress` gets one line per camera.
Report run(CliOperations& ops, const QList<CliPlan::Row>& rows, const Options& options,
           const std::function<void(const QString&)>& progress);

// 0 only when every row was applied and verified or unchanged (dry run:
// every row found and nothing in conflict); 1 otherwise.
int exitCode(const Report& report);

QByteArray reportText(const Report& report);
QByteArray reportJson(const Report& report);
// Plan errors: "PLAN:LINE: text" lines, or a JSON object with an "errors" array.
QByteArray errorsText(const QString& plan, const CliPlan::Problems& errors);
QByteArray errorsJson(const QString& plan, const CliPlan::Problems& errors);

} // namespace CliApply
