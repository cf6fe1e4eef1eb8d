/*
 * Turns device and adapter records into the tool's JSON, CSV, table and tab-separated output
 * without keeping any state between calls. The device formats list a record's fields in a fixed
 * order and pair them by position with keys, column names or headings, so a field added or moved
 * in one list must move in its partner. Device text is altered for display on the way: the CSV and
 * table paths go through printable, while the JSON path uses DisplayText::defused alone.
 */
#include "cliformat.h"

#include "search/displaytext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace CliFormat
{

namespace
{
// Paired by index with the values from fields(), so both lists need the same length and order.
const QStringList kJsonKeys{"SearchType", "Name",         "Model", "SerialNo", "ipAddress",
                            "macAddress", "fwVersion",    "DHCP",  "mask",     "gateway",
                            "primaryDNS", "secondaryDNS", "ipv6"};
// A plan file of `camlinq-cli apply` first, the inventory's further columns after it.
const QStringList kCsvColumns{"mac",  "name",       "mode",  "ip",       "mask",      "gateway", "dns1",
                              "dns2", "SearchType", "Model", "SerialNo", "fwVersion", "ipv6"};

QStringList fields(const searchInfo& d)
{
    return {
        QString::number(d.searchType), d.name, d.model,   d.serialNo,   d.ip,           d.mac, d.fwVersion,
        d.isDHCP ? "true" : "false",   d.mask, d.gateway, d.primaryDNS, d.secondaryDNS, d.ipv6};
}

// The order must match kCsvColumns; the DHCP flag becomes the word dhcp or static of the mode
// column.
QStringList csvFields(const searchInfo& d)
{
    return {d.mac,        d.name,         d.isDHCP ? "dhcp" : "static",  d.ip,    d.mask,     d.gateway,
            d.primaryDNS, d.secondaryDNS, QString::number(d.searchType), d.model, d.serialNo, d.fwVersion,
            d.ipv6};
}

// A spreadsheet runs a cell that starts with one of these as a formula.
QString csvField(const QString& raw)
{
    // Cleaned before the tests below: a line break is already a question mark by then, so only
    // quotes and commas call for quoting. The cell =a,"b" becomes "'=a,""b""" in the output.
    QString text = printable(raw);
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.at(0)))
        text.prepend('\'');
    if (!text.contains(QRegExp("[\",]")))
        return text;
    return '"' + text.replace('"', "\"\"") + '"';
}
} // namespace

// Names, firmware and IPv6 text come from the network: a control character
// (an escape sequence) must not reach the terminal as such, nor a
// bidirectional override reorder the line.
QString printable(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return DisplayText::defused(text);
}

QJsonObject deviceObject(const searchInfo& d)
{
    QJsonObject o;
    const QStringList values = fields(d);
    for (int i = 0; i < kJsonKeys.size(); ++i)
        o.insert(kJsonKeys.at(i), DisplayText::defused(values.at(i)));
    // Replaces the text true or false just inserted under the same key by a real JSON boolean.
    o.insert("DHCP", d.isDHCP);
    return o;
}

QByteArray devicesJson(const searchInfoList& devices)
{
    QJsonArray array;
    for (const searchInfoPtr& d : devices)
        array.append(deviceObject(*d));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray devicesCsv(const searchInfoList& devices)
{
    QByteArray out = kCsvColumns.join(',').toUtf8() + "\n";
    for (const searchInfoPtr& d : devices) {
        QStringList line;
        for (const QString& f : csvFields(*d))
            line << csvField(f);
        out += line.join(',').toUtf8() + "\n";
    }
    return out;
}

QByteArray devicesTable(const searchInfoList& devices)
{
    QList<QStringList> rows{
        {"No.", "Model Name", "Device Name", "FW version", "IPv4 Address", "MAC Address", "IPv6 Address"}};
    int n = 0;
    for (const searchInfoPtr& d : devices)
        rows << QStringList{QString::number(++n), d->model, d->name, d->fwVersion, d->ip, d->mac, d->ipv6};
    return table(rows);
}

QByteArray table(const QList<QStringList>& textRows)
{
    // Cells are cleaned before the widths are measured, so the widths fit the text that is
    // printed.
    QList<QStringList> rows;
    for (const QStringList& row : textRows) {
        QStringList cells;
        for (const QString& cell : row)
            cells << printable(cell);
        rows << cells;
    }
    // Needs at least the header row, and no row may have more cells than it, as the cell's index
    // goes straight into widths.
    QVector<int> widths(rows.first().size(), 0);
    for (const QStringList& row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], int(row.at(c).size()));
    QByteArray out;
    for (const QStringList& row : rows) {
        QStringList cells;
        // The last cell of a row stays unpadded, which keeps long blank tails off the lines.
        for (int c = 0; c < row.size(); ++c)
            cells << (c + 1 < row.size() ? row.at(c).leftJustified(widths[c]) : row.at(c));
        out += cells.join("  ").toUtf8() + "\n";
    }
    return out;
}

QByteArray adaptersText(const netCardInfoList& adapters)
{
    QByteArray out;
    for (const netCardInfoPtr& a : adapters)
        out += (a->displayName + "\t" + a->ipAddress).toUtf8() + "\n";
    return out;
}

QByteArray adaptersJson(const netCardInfoList& adapters)
{
    QJsonArray array;
    for (const netCardInfoPtr& a : adapters)
        array.append(QJsonObject{{"name", a->displayName}, {"ipAddress", a->ipAddress}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace CliFormat
