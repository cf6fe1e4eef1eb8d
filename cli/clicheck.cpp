/*
 * Runs one search, judges the answering devices against the chosen adapters' networks, and renders
 * the problems found as text or JSON. searchAndJudge gets adapters and replies from the
 * CliOperations passed in and leaves the judging to CommissioningCheck. Both renderers only read
 * the finished problem list, so either can be used without the other.
 */
#include "clicheck.h"

#include "clioperations.h"

#include "cliformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace CliCheck
{

Judged searchAndJudge(CliOperations& ops, const QString& address, double seconds, QString* error)
{
    const netCardInfoList adapters = ops.adapters();
    netCardInfoList judged;
    // An address no adapter holds leaves this list empty; the check still gets the networks of all
    // adapters as its third argument.
    for (const netCardInfoPtr& a : adapters)
        if (address.isEmpty() || a->ipAddress == address)
            judged << a;
    Judged result;
    result.devices = ops.search(QString(), seconds);
    // Read after the search, which clears the text when it starts, so a successful run also
    // empties the caller's string.
    if (error)
        *error = ops.searchError();
    result.problems = CommissioningCheck::check(result.devices, CommissioningCheck::networksOf(judged),
                                                CommissioningCheck::networksOf(adapters));
    return result;
}

using CommissioningCheck::Problem;

QByteArray problemsText(const QList<Problem>& problems, int deviceCount)
{
    if (problems.isEmpty())
        return QString("No problems found among %1 device(s).\n").arg(deviceCount).toUtf8();
    QByteArray out;
    for (const Problem& p : problems) {
        QStringList devices;
        for (const searchInfoPtr& d : p.devices)
            devices << CliFormat::printable(d->mac + " " + d->ip + " \"" + d->name + "\" " + d->model);
        out += (CommissioningCheck::kindName(p.kind) + "  " + devices.join("; ") + "  " + p.text).toUtf8() +
               "\n";
    }
    return out;
}

QByteArray problemsJson(const QList<Problem>& problems)
{
    QJsonArray array;
    for (const Problem& p : problems) {
        QJsonArray devices;
        for (const searchInfoPtr& d : p.devices)
            devices.append(
                QJsonObject{{"mac", d->mac}, {"ip", d->ip}, {"name", d->name}, {"model", d->model}});
        array.append(QJsonObject{
            {"kind", CommissioningCheck::kindName(p.kind)}, {"devices", devices}, {"text", p.text}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace CliCheck
