/*
 * Turns the bytes of a plan file into checked rows, then judges those rows against the cameras a
 * search found, without sending anything. parse() picks the CSV or the JSON reader; both give a
 * header record followed by data records, so the same column and row checks serve either format.
 * Its rows are meant for check(), where planned() fills blank cells from the camera and the
 * address rules run again on the completed setting. changes() words the difference between two
 * such settings. Problems are collected rather than ending the work at the first one, and are
 * sorted by line before they are returned.
 */
#include "cliplan.h"

#include "cliargs.h"
#include "utility/addresscheck.h"
#include "utility/ipcam_utility_pc.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <algorithm>

namespace CliPlan
{

namespace
{

// The accepted header names, and also the order in which jsonRecords() fills its cells. A column
// added here needs its key pair there, or the JSON records come out shorter than the header and
// parse() refuses them.
const QStringList kColumns{"mac", "name", "mode", "ip", "mask", "gateway", "dns1", "dns2"};
// Further columns of `camlinq-cli search --csv`: an inventory is a plan as it stands.
const QStringList kInventoryColumns{"searchtype", "model", "serialno", "fwversion", "ipv6"};
// The record's device-name field.
constexpr int kNameBytes = 32;

// fields is empty for a record already reported as broken. A readable record has at least one
// field, since even an empty cell is appended.
struct Record {
    int line = 0;
    QStringList fields;
};

// RFC 4180 records with "#" comment lines and blank lines skipped; a quoted
// field may span lines, its record keeps the line it starts on.
QList<Record> records(const QString& text, Problems* errors)
{
    QList<Record> out;
    int line = 1;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        // Start of a record: skip blank and comment lines.
        int j = i;
        // j only looks ahead. If a record does start here it is read from i, and its leading
        // blanks are skipped as part of the first cell.
        while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r'))
            ++j;
        if (j < n && text[j] == '\n') {
            i = j + 1;
            ++line;
            continue;
        }
        if (j >= n)
            break;
        // i stops on the '\n', not after it, so the blank-line branch above counts the line. A '#'
        // further along in a record is ordinary cell text.
        if (text[j] == '#') {
            while (j < n && text[j] != '\n')
                ++j;
            i = j;
            continue;
        }

        Record rec;
        rec.line = line;
        bool broken = false;
        // One pass per cell. A comma promises another cell, so "a,b," gives three fields, the last
        // one empty.
        for (;;) {
            QString field;
            while (i < n && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (i < n && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    if (text[i] == '"') {
                        // A doubled quote inside quotes stands for one: "a ""b""" reads as a "b".
                        // Looking at the next character first keeps the first quote of the pair
                        // from closing the field.
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    // A line break inside quotes belongs to the cell but still has to be counted,
                    // or later records would report line numbers that are too low.
                    if (text[i] == '\n')
                        ++line;
                    field += text[i++];
                }
                // An open quote has swallowed the rest of the text, so there is nothing left to
                // read. The records so far are returned, but the error makes parse() drop the
                // rows.
                if (!closed) {
                    errors->append({rec.line, "a quoted field is not closed"});
                    return out;
                }
                // This also passes over the '\r' of a CRLF ending; for an unquoted field trimmed()
                // removes it.
                while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
                    ++i;
                // Only blanks may stand between a closing quote and the next separator, so "a"b is
                // refused. The rest of the cell is skipped to let reading go on at the comma or
                // line end, and broken limits these reports to one per record.
                if (i < n && text[i] != ',' && text[i] != '\n') {
                    if (!broken)
                        errors->append({line, "text after a closing quote"});
                    broken = true;
                    while (i < n && text[i] != ',' && text[i] != '\n')
                        ++i;
                }
            } else {
                while (i < n && text[i] != ',' && text[i] != '\n')
                    field += text[i++];
                field = field.trimmed();
                if (field.contains('"') && !broken) {
                    errors->append({line, "a quote inside an unquoted field"});
                    broken = true;
                }
            }
            rec.fields << field;
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) { // the '\n' ending the record
            ++i;
            ++line;
        }
        // A broken record keeps its place in the list. If it is the header, parse() still finds it
        // first and stops, instead of taking the first data row for the header.
        if (!broken)
            out << rec;
        else
            out << Record{rec.line, {}}; // counted, not checked further
    }
    return out;
}

// Lines (1-based) holding bytes that are not UTF-8.
QList<int> badUtf8Lines(const QByteArray& file)
{
    QList<int> bad;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    // The raw bytes can be split because a '\n' byte does not occur inside a multi-byte UTF-8
    // character.
    const QList<QByteArray> lines = file.split('\n');
    for (int k = 0; k < lines.size(); ++k) {
        // A new state per line keeps a sequence cut off at one line end from spoiling the next
        // line. Such a cut shows up as remainingChars, a wrong byte as invalidChars.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        utf8->toUnicode(lines[k].constData(), lines[k].size(), &state);
        if (state.invalidChars > 0 || state.remainingChars > 0)
            bad << k + 1;
    }
    return bad;
}

// Gives the first fault found, or an empty text if there is none. An empty name passes, since it
// keeps the camera's own.
QString nameError(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            return "name: control characters cannot be sent: " + shown(name);
        if (c.unicode() > 0xff)
            return "name: only Latin-1 characters can be sent: " + shown(name);
    }
    // No character is above 0xff at this point, so the length in UTF-16 units equals the number of
    // Latin-1 bytes: 32 pass, 33 do not.
    if (name.size() > kNameBytes)
        return QString("name: longer than %1 characters: %2").arg(kNameBytes).arg(shown(name));
    return {};
}

// Checks the cells of one record and fills the row; false on any error.
bool rowFrom(const Record& rec, const QHash<QString, int>& at, Row* row, Problems* errors)
{
    // The list may already hold problems of other rows, so this row is judged by whether the count
    // has grown.
    const int before = errors->size();
    // A column the header leaves out reads as an empty cell. The index comes from the header, so
    // the record must have as many fields as the header; parse() checks that before calling.
    auto cell = [&](const char* column) {
        return at.contains(column) ? rec.fields.at(at[column]) : QString();
    };
    auto fail = [&](const QString& text) { errors->append({rec.line, text}); };

    const QString macText = cell("mac");
    if (macText.isEmpty())
        fail("mac: required");
    else if (const auto mac = CliArgs::mac(macText))
        row->mac = *mac;
    else
        fail("mac: not a MAC address: " + shown(macText));

    row->name = cell("name");
    if (const QString e = nameError(row->name); !e.isEmpty())
        fail(e);

    // An empty cell leaves Mode::Keep, the default of Row. An unknown word is reported and leaves
    // Keep as well, so the address cells are still checked.
    const QString mode = cell("mode").toLower();
    if (mode == "static")
        row->mode = Mode::Static;
    else if (mode == "dhcp")
        row->mode = Mode::Dhcp;
    else if (!mode.isEmpty())
        fail("mode: static or dhcp expected: " + shown(cell("mode")));

    // The two arrays run in parallel, and index 1 must stay the mask because the loop chooses its
    // parser by that number.
    const char* const addressColumns[] = {"ip", "mask", "gateway", "dns1", "dns2"};
    QString* const targets[] = {&row->ip, &row->mask, &row->gateway, &row->dns1, &row->dns2};
    for (int k = 0; k < 5; ++k) {
        const QString text = cell(addressColumns[k]);
        if (text.isEmpty())
            continue;
        const bool isMask = k == 1;
        const std::optional<QString> v = isMask ? CliArgs::mask(text) : CliArgs::ipv4(text);
        if (v)
            *targets[k] = *v;
        else
            fail(QString("%1: not %2: %3")
                     .arg(addressColumns[k], isMask ? "a subnet mask" : "an IPv4 address", shown(text)));
    }
    // A dhcp row may list the addresses the camera has now (an inventory);
    // check() refuses any other.
    if (row->mode == Mode::Dhcp)
        return errors->size() == before;

    // The combined checks wait until all cells have parsed, so one mistake does not cause
    // follow-up errors. A mask or gateway given without an ip is left to check(), which can fill
    // in the camera's address.
    if (errors->size() == before && !row->ip.isEmpty() && !row->mask.isEmpty()) {
        Settings s;
        s.ip = row->ip;
        s.mask = row->mask;
        s.gateway = row->gateway;
        for (const QString& e : addressErrors(s))
            fail(e);
    } else if (errors->size() == before && !row->ip.isEmpty()) {
        // Without a mask only the address itself can be judged now.
        Settings s;
        s.ip = row->ip;
        s.mask = "0.0.0.0";
        for (const QString& e : addressErrors(s))
            fail(e);
    }
    return errors->size() == before;
}

// Every address the row gives is the one the camera reports now.
bool keepsAddresses(const Row& row, const searchInfo& camera)
{
    const std::pair<const QString&, const QString&> cells[] = {{row.ip, camera.ip},
                                                               {row.mask, camera.mask},
                                                               {row.gateway, camera.gateway},
                                                               {row.dns1, camera.primaryDNS},
                                                               {row.dns2, camera.secondaryDNS}};
    // The comparison is textual and skips empty cells: a row that gives just an ip is judged by
    // the ip alone, and a row without addresses passes.
    for (const auto& cell : cells)
        if (!cell.first.isEmpty() && cell.first != cell.second)
            return false;
    return true;
}

// `camlinq-cli search --json` output as plan records: the header row of the
// plan's columns, then one record per object (its keys in either spelling).
QList<Record> jsonRecords(const QByteArray& bytes, Problems* errors)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (!doc.isArray()) {
        errors->append({1, "not a JSON array of cameras: " + parseError.errorString()});
        return {};
    }
    const char* const keys[][2] = {{"mac", "macAddress"},  {"name", "Name"},        {"mode", "DHCP"},
                                   {"ip", "ipAddress"},    {"mask", "mask"},        {"gateway", "gateway"},
                                   {"dns1", "primaryDNS"}, {"dns2", "secondaryDNS"}};
    // A made-up header sends JSON through the same checks as CSV. With an empty array it is the
    // only record, and parse() reports that there are no camera rows.
    QList<Record> out{Record{1, kColumns}};
    const QJsonArray array = doc.array();
    for (int k = 0; k < array.size(); ++k) {
        // Lines count the objects: the first camera is "line" 2, as in a CSV file.
        Record rec{k + 2, {}};
        // An element that is not an object becomes an empty one. All its cells are then empty, and
        // rowFrom() reports the missing mac.
        const QJsonObject o = array.at(k).toObject();
        for (const auto& key : keys) {
            // The plan's own spelling wins if an object has both keys.
            const QJsonValue v = o.contains(key[0]) ? o.value(key[0]) : o.value(key[1]);
            // The DHCP flag is turned into the word the mode cell expects: true gives dhcp, false
            // gives static.
            if (v.isBool())
                rec.fields << (v.toBool() ? "dhcp" : "static");
            else
                rec.fields << v.toString().trimmed();
        }
        out << rec;
    }
    return out;
}

} // namespace

QString printable(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // Covers 0x00 to 0x1f and 0x7f to 0x9f, so an escape character is printed as the four
        // characters \x1b. A backslash in the text is not doubled, so the result is for reading
        // and cannot be converted back reliably.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            out += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            out += c;
    }
    return out;
}

QString shown(const QString& text)
{
    return '"' + printable(text) + '"';
}

Plan parse(const QByteArray& file)
{
    Plan plan;
    QByteArray bytes = file;
    // Left in place, the byte order mark would stick to the first column name and make it unknown,
    // or hide the '[' that marks JSON.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // This needs the raw bytes: fromUtf8() replaces bad sequences, after which they can no longer
    // be told from real text.
    const QList<int> badLines = badUtf8Lines(bytes);
    for (int line : badLines)
        plan.errors.append({line, "not UTF-8 text"});

    const QList<Record> recs = bytes.trimmed().startsWith('[')
                                   ? jsonRecords(bytes, &plan.errors)
                                   : records(QString::fromUtf8(bytes), &plan.errors);
    // No record means that the text holds none or that its reader gave up. In the second case the
    // reason is already listed and the general message is not added.
    if (recs.isEmpty()) {
        if (plan.errors.isEmpty())
            plan.errors.append({1, "no header row (mac,name,mode,ip,mask,gateway,dns1,dns2)"});
        return plan;
    }

    const Record& header = recs.first();
    QHash<QString, int> at;
    // A broken or undecodable header is already reported. The loop still looks at the fields it
    // has, so that column errors are listed in the same run.
    bool headerOk = !header.fields.isEmpty() && !badLines.contains(header.line);
    for (int k = 0; k < header.fields.size(); ++k) {
        const QString column = header.fields.at(k).toLower();
        // Inventory columns get no index and their cells are not read, but they still count as
        // fields when rows are compared with the header.
        if (kInventoryColumns.contains(column))
            continue;
        if (!kColumns.contains(column)) {
            plan.errors.append({header.line, "unknown column " + shown(header.fields.at(k)) +
                                                 " (columns: " + kColumns.join(',') + ")"});
            headerOk = false;
        } else if (at.contains(column)) {
            plan.errors.append({header.line, "column " + column + " appears twice"});
            headerOk = false;
        } else {
            at.insert(column, k);
        }
    }
    if (headerOk && !at.contains("mac")) {
        plan.errors.append({header.line, "the header has no mac column"});
        headerOk = false;
    }
    if (!headerOk)
        return plan;

    QHash<QString, int> macLine, ipLine;
    for (int r = 1; r < recs.size(); ++r) {
        const Record& rec = recs.at(r);
        if (rec.fields.isEmpty() || badLines.contains(rec.line))
            continue; // already reported
        // With too few fields cell() could read past the end of the list; with too many, values
        // may sit under the wrong column.
        if (rec.fields.size() != header.fields.size()) {
            plan.errors.append(
                {rec.line,
                 QString("%1 fields, the header has %2").arg(rec.fields.size()).arg(header.fields.size())});
            continue;
        }
        Row row;
        row.line = rec.line;
        bool ok = rowFrom(rec, at, &row, &plan.errors);
        // Duplicates are told even for a row with other errors.
        if (!row.mac.isEmpty()) {
            if (macLine.contains(row.mac)) {
                plan.errors.append(
                    {row.line, QString("mac: %1 is also on line %2").arg(row.mac).arg(macLine[row.mac])});
                ok = false;
            } else {
                macLine.insert(row.mac, row.line);
            }
        }
        // The ip in a dhcp row is what the camera has now, not a planned address, so it claims
        // nothing.
        if (!row.ip.isEmpty() && row.mode != Mode::Dhcp) {
            if (ipLine.contains(row.ip)) {
                plan.errors.append(
                    {row.line, QString("ip: %1 is also planned on line %2").arg(row.ip).arg(ipLine[row.ip])});
                ok = false;
            } else {
                ipLine.insert(row.ip, row.line);
            }
        }
        if (!ok)
            continue;
        plan.rows << row;
    }
    if (plan.errors.isEmpty() && plan.rows.isEmpty())
        plan.errors.append({header.line, "the plan has no camera rows"});
    // The UTF-8 errors were added before all others, so the list has to be sorted to follow the
    // file. A stable sort keeps the order of the checks within one line.
    std::stable_sort(plan.errors.begin(), plan.errors.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    // One error anywhere empties the rows, so even a caller that overlooks errors has nothing to
    // send.
    if (!plan.errors.isEmpty())
        plan.rows.clear();
    return plan;
}

Settings current(const searchInfo& camera)
{
    // The values are assigned by position and must follow the member order of Settings; two
    // swapped texts would still compile.
    return {camera.name,    camera.isDHCP,     camera.ip,          camera.mask,
            camera.gateway, camera.primaryDNS, camera.secondaryDNS};
}

Settings planned(const Row& row, const searchInfo& camera)
{
    Settings s = current(camera);
    if (!row.name.isEmpty())
        s.name = row.name;
    // Mode::Keep leaves the camera's own setting. Addresses are filled in for a dhcp result too,
    // so look at dhcp before using them, as check() and changes() do.
    if (row.mode != Mode::Keep)
        s.dhcp = row.mode == Mode::Dhcp;
    auto take = [](QString* target, const QString& v) {
        if (!v.isEmpty())
            *target = v;
    };
    take(&s.ip, row.ip);
    take(&s.mask, row.mask);
    take(&s.gateway, row.gateway);
    take(&s.dns1, row.dns1);
    take(&s.dns2, row.dns2);
    return s;
}

QStringList addressErrors(const Settings& s)
{
    // The DNS addresses are not passed on, so no rule here covers them.
    return AddressCheck::errors(s.ip, s.mask, s.gateway);
}

Check check(const QList<Row>& rows, const searchInfoList& found)
{
    Check result;
    QHash<QString, searchInfoPtr> byMac;
    // The keys are lower case to match row.mac. If the search holds two records of one MAC, the
    // later one replaces the earlier.
    for (const searchInfoPtr& d : found)
        byMac.insert(d->mac.toLower(), d);
    QHash<QString, int> plannedAt; // address -> line
    for (int r = 0; r < rows.size(); ++r) {
        const Row& row = rows.at(r);
        const searchInfoPtr camera = byMac.value(row.mac);
        // A missing camera is not a blocking problem. It is returned as an index into rows, not as
        // a line number.
        if (!camera) {
            result.notFound << r;
            continue;
        }
        const bool givesAddresses = !(row.ip + row.mask + row.gateway + row.dns1 + row.dns2).isEmpty();
        if (row.mode == Mode::Dhcp && givesAddresses && !keepsAddresses(row, *camera)) {
            result.blocking.append({row.line, "mode: dhcp rows leave ip, mask, gateway, dns1 and dns2 empty "
                                              "or as the camera reports them"});
            continue;
        }
        // Without this refusal the setting would stay on DHCP, and the new addresses would skip
        // the checks below.
        if (row.mode == Mode::Keep && camera->isDHCP && givesAddresses) {
            result.blocking.append(
                {row.line, "mode: the camera uses DHCP now; write static to give it addresses"});
            continue;
        }
        // Every write carries a name: a kept one goes back as the bytes the camera sent.
        const Settings s = planned(row, *camera);
        // A dhcp setting has no fixed address to check or to claim.
        if (s.dhcp)
            continue;
        // parse() could judge only what the row says. A new ip alone can leave the camera's old
        // gateway outside its network, which shows only now that the gaps are filled.
        const QStringList errors = addressErrors(s);
        for (const QString& e : errors)
            result.blocking.append({row.line, "with the camera's current values, " + e});
        if (!errors.isEmpty())
            continue;
        // Kept addresses count as well. If one row asks for .5 and a later one leaves ip empty for
        // a camera already on .5, the later row is refused although parse() saw no duplicate.
        if (plannedAt.contains(s.ip)) {
            result.blocking.append(
                {row.line, QString("ip: %1 is also planned on line %2").arg(s.ip).arg(plannedAt[s.ip])});
            continue;
        }
        plannedAt.insert(s.ip, row.line);
    }
    QHash<QString, bool> inPlan;
    for (const Row& row : rows)
        inPlan.insert(row.mac, true);
    // This pass needs plannedAt complete, so it cannot join the loop above. Cameras in the plan do
    // not block with the address they hold now, which lets two cameras on .5 and .6 swap
    // addresses.
    for (const searchInfoPtr& d : found) {
        if (inPlan.contains(d->mac.toLower()) || !plannedAt.contains(d->ip))
            continue;
        // All three texts go into one arg() call, so a "%1" inside a camera name is not taken for
        // a placeholder.
        result.blocking.append(
            {plannedAt[d->ip], QString("ip: %1 is used by the camera %2 %3, which is not in the plan")
                                   .arg(d->ip, d->mac, shown(d->name))});
    }
    std::stable_sort(result.blocking.begin(), result.blocking.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return result;
}

QStringList changes(const Settings& from, const Settings& to)
{
    QStringList out;
    // An empty value is written as "-", so a DNS server that is added reads as "dns1: - -> " and
    // the new address.
    auto diff = [&](const char* field, const QString& a, const QString& b) {
        if (a != b)
            out << QString("%1: %2 -> %3").arg(field, a.isEmpty() ? "-" : a, b.isEmpty() ? "-" : b);
    };
    // Names bypass diff() because they come from outside and need the quotes and escapes of
    // shown().
    if (from.name != to.name)
        out << "name: " + shown(from.name) + " -> " + shown(to.name);
    diff("mode", from.dhcp ? "dhcp" : "static", to.dhcp ? "dhcp" : "static");
    // Address differences are not listed when the target is DHCP. From dhcp to static with the
    // same addresses, just the mode is listed.
    if (!to.dhcp) {
        diff("ip", from.ip, to.ip);
        diff("mask", from.mask, to.mask);
        diff("gateway", from.gateway, to.gateway);
        diff("dns1", from.dns1, to.dns1);
        diff("dns2", from.dns2, to.dns2);
    }
    return out;
}

} // namespace CliPlan
