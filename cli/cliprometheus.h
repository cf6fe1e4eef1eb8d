#pragma once

#include "search/commissioningcheck.h"
#include "search/searchinfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// camlinq-cli export --prometheus: the inventory in the Prometheus text
// exposition format, for node_exporter's textfile collector. Pure: what the
// search heard, the cameras remembered from earlier exports, the problems and
// the times in; the state to keep and the text out.
namespace CliPrometheus
{

// A camera as the info series labels it, and when it was last heard.
struct Camera {
    QString mac; // lower case
    QString ip;
    QString model;
    QString name;
    QString firmware;
    QString type; // "utility", "doccam" or "box"
    qint64 lastSeenMs = 0;
};

// The cameras of earlier exports, by MAC.
using State = QMap<QString, Camera>;

// "utility", "doccam", "box" for the row types 0, 1, 2.
QString typeName(int searchType);

// The state as its file holds it, and back. A file that is no such state
// gives nothing; entries without a MAC are skipped.
QByteArray stateJson(const State& state);
std::optional<State> parseState(const QByteArray& json);

// The cameras heard now (the first of each MAC; devices without a MAC are not
// tracked) with the remembered ones not heard now, less those last heard more
// than `forgetAfterMs` before `nowMs`.
State merged(const State& previous, const searchInfoList& heard, qint64 nowMs, qint64 forgetAfterMs);

struct Export {
    State cameras;            // merged(): every camera to report
    QSet<QString> heard;      // MACs heard by this search
    QList<int> searchedTypes; // row types the search looked for, for camlinq_cameras
    QList<CommissioningCheck::Problem> problems;
    bool powerAsked = false;
    QHash<QString, bool> powerOn; // MAC -> on (true) or standby (false); absent: no answer
    double searchSeconds = 0;
    qint64 nowMs = 0;
};

// The exposition text: # HELP and # TYPE for each metric, samples sorted by MAC.
QByteArray exposition(const Export& in);

// A label value as the format writes it between its quotes: backslash, double
// quote and line feed escaped; any other control character becomes "?", so the
// sample stays one line that every reader takes.
QByteArray labelValue(const QString& text);

} // namespace CliPrometheus
