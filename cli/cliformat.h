#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Output of camlinq-cli: pure functions from records to text.
namespace CliFormat
{

// A text from the network fit for a terminal: control characters become "?".
QString printable(QString text);
// The device as a JSON object: the web page's device keys plus the network fields.
QJsonObject deviceObject(const searchInfo& device);
QByteArray devicesJson(const searchInfoList& devices);
// Header line, then one line per device; fields quoted where CSV needs it,
// control characters replaced by "?", formula-like cells led by "'".
QByteArray devicesCsv(const searchInfoList& devices);
// Aligned columns as in the window's table; control characters replaced by "?".
QByteArray devicesTable(const searchInfoList& devices);
// Rows (the first is the header) in aligned columns, two blanks apart; every
// cell's control characters replaced by "?", as its text may come from the network.
QByteArray table(const QList<QStringList>& rows);

QByteArray adaptersText(const netCardInfoList& adapters);
QByteArray adaptersJson(const netCardInfoList& adapters);

} // namespace CliFormat
