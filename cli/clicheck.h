#pragma once

#include "search/commissioningcheck.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CliOperations;

// Output of camlinq-cli check: the commissioning check's problems as text or JSON.
namespace CliCheck
{

struct Judged {
    searchInfoList devices;
    QList<CommissioningCheck::Problem> problems;
};
// The check's search and judgement: one search hearing every sender (the
// cameras of other networks are what it looks for), judged against the
// network of the adapter with the host address `address`, or of every
// adapter when it is empty. `error` as CliOperations::search sets it.
Judged searchAndJudge(CliOperations& ops, const QString& address, double seconds, QString* error = nullptr);

// One line per problem: kind, the devices (MAC, address, "name", model; "; "
// between them), what to do; control characters of the names shown as "?".
// Without problems one line saying how many devices were judged.
QByteArray problemsText(const QList<CommissioningCheck::Problem>& problems, int deviceCount);
// [{"kind", "devices": [{"mac", "ip", "name", "model"}], "text"}]; names exact.
QByteArray problemsJson(const QList<CommissioningCheck::Problem>& problems);

} // namespace CliCheck
