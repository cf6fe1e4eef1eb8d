#pragma once

#include "search/searchinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A commissioning plan: one CSV row of planned network settings per camera.
// Pure functions only; the flow that sends the rows lives in CliApply.
namespace CliPlan
{

enum class Mode { Keep, Static, Dhcp };

// One data row as written; empty texts keep the camera's current value.
struct Row {
    int line = 0;
    QString mac; // lower-case colon form
    QString name;
    Mode mode = Mode::Keep;
    QString ip, mask, gateway, dns1, dns2; // normalised dotted text or empty
};

struct Problem {
    int line = 0;
    QString text;
};
using Problems = QList<Problem>;

struct Plan {
    QList<Row> rows;
    Problems errors; // any error: nothing may be sent
};

// Parses and checks a plan file: UTF-8, header row naming the columns
// (mac, name, mode, ip, mask, gateway, dns1, dns2; mac required), quoted
// fields, "#" comment lines. Every error of the file is listed.
Plan parse(const QByteArray& file);

// What a row asks of one camera once the camera's current values fill the
// empty cells.
struct Settings {
    QString name;
    bool dhcp = false;
    QString ip, mask, gateway, dns1, dns2;
};
Settings current(const searchInfo& camera);
Settings planned(const Row& row, const searchInfo& camera);

// Address checks of one static setting: a usable host address of its own
// network, a gateway inside it (0.0.0.0 = none). Texts name the column.
QStringList addressErrors(const Settings& s);

// The plan against what the search found, before anything is sent.
struct Check {
    Problems blocking;   // conflicts and errors of the filled-in rows: send nothing
    QList<int> notFound; // indexes into plan.rows of MACs that did not answer
};
Check check(const QList<Row>& rows, const searchInfoList& found);

// "field: old → new" for every field that differs (empty when equal).
QStringList changes(const Settings& from, const Settings& to);

// Text of an outside value for messages: control characters shown as \xNN;
// shown() also puts it in quotes.
QString printable(const QString& text);
QString shown(const QString& text);

} // namespace CliPlan
