#pragma once

#include "search/commissioningcheck.h"

#include <QByteArray>
#include <QList>

// Output of camlinq-cli check: the commissioning check's problems as text or JSON.
namespace CliCheck
{

// One line per problem: kind, the devices (MAC, address, "name", model; "; "
// between them), what to do; control characters of the names shown as "?".
// Without problems one line saying how many devices were judged.
QByteArray problemsText(const QList<CommissioningCheck::Problem>& problems, int deviceCount);
// [{"kind", "devices": [{"mac", "ip", "name", "model"}], "text"}]; names exact.
QByteArray problemsJson(const QList<CommissioningCheck::Problem>& problems);

} // namespace CliCheck
