/*
 * Carries the known cameras from one export to the next and writes them, with the results of the
 * latest search, as Prometheus metrics. parseState() reads the remembered cameras, merged() brings
 * them up to date with those just heard, and its result suits both exposition(), which makes the
 * metrics text, and stateJson(), which stores it for the next run. The functions keep no state and
 * take the time as an argument. MACs are lower-cased on the way in, and the heard and powerOn sets
 * must use the same form for the lookups to match.
 */
#include "cliprometheus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace CliPrometheus
{

namespace
{
constexpr double kMaxTimeMs = 9007199254740992.0; // 2^53: exact in JSON's doubles

// exposition() writes one sample per entry, 0 included. A kind that is not listed here is not
// exported.
const QList<CommissioningCheck::Kind> kKinds{
    CommissioningCheck::Kind::DuplicateAddress, CommissioningCheck::Kind::OtherNetwork,
    CommissioningCheck::Kind::GatewayOutside, CommissioningCheck::Kind::DuplicateName,
    CommissioningCheck::Kind::NoAddress};

// Seconds from milliseconds, as the format's floats: "1767513600.25".
QByteArray seconds(qint64 ms)
{
    QByteArray text = QByteArray::number(ms / 1000);
    const qint64 fraction = ms % 1000;
    if (fraction != 0) {
        // Padding comes before the zeros are cut: 5 ms gives "005" and so 0.005, while 1500 ms
        // gives 1.5. The fraction is not 0, so a digit stops the loop before it reaches the point.
        text += '.' + QByteArray::number(fraction).rightJustified(3, '0');
        while (text.endsWith('0'))
            text.chop(1);
    }
    return text;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 3);
}

// The format wants the lines of one metric together, so samples are collected in lists first and
// handed over in one call per metric.
class Writer
{
public:
    // HELP and TYPE, then the samples; a metric without samples is left out.
    void family(const char* name, const char* help, const QList<QByteArray>& samples)
    {
        if (samples.isEmpty())
            return;
        text += QByteArray("# HELP ") + name + ' ' + help + '\n';
        text += QByteArray("# TYPE ") + name + " gauge\n";
        // The sample is joined directly to the name, so it must begin with '{' or, without labels,
        // with a space.
        for (const QByteArray& s : samples)
            text += name + s + '\n';
    }
    QByteArray text;
};

QByteArray labels(const QList<QPair<const char*, QString>>& pairs)
{
    QByteArray text = "{";
    for (int i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            text += ',';
        text += QByteArray(pairs.at(i).first) + "=\"" + labelValue(pairs.at(i).second) + '"';
    }
    return text + '}';
}
} // namespace

QString typeName(int searchType)
{
    switch (searchType) {
    case 1:
        return "doccam";
    case 2:
        return "box";
    // 0 and any unknown number count as utility.
    default:
        return "utility";
    }
}

QByteArray labelValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else if (c.category() == QChar::Other_Control)
            out += '?';
        else
            out += c;
    }
    return out.toUtf8();
}

QByteArray stateJson(const State& state)
{
    QJsonArray cameras;
    // A State is sorted by MAC, so an unchanged state gives the same text again.
    for (const Camera& c : state)
        cameras.append(QJsonObject{{"mac", c.mac},
                                   {"ip", c.ip},
                                   {"model", c.model},
                                   {"name", c.name},
                                   {"firmware", c.firmware},
                                   {"type", c.type},
                                   {"lastSeenMs", double(c.lastSeenMs)}});
    return QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson(QJsonDocument::Indented);
}

std::optional<State> parseState(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // No value means an unusable file; an empty State means a valid file without cameras.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("cameras").isArray())
        return std::nullopt;
    State state;
    for (const QJsonValue& v : doc.object().value("cameras").toArray()) {
        const QJsonObject o = v.toObject();
        Camera c;
        // Lower case makes this key equal to the one merged() builds, so a camera heard again
        // replaces its old entry.
        c.mac = o.value("mac").toString().toLower();
        if (c.mac.isEmpty())
            continue;
        c.ip = o.value("ip").toString();
        c.model = o.value("model").toString();
        c.name = o.value("name").toString();
        c.firmware = o.value("firmware").toString();
        c.type = o.value("type").toString("utility");
        // A time outside what a clock can say counts as long ago (and is forgotten).
        const double lastSeen = o.value("lastSeenMs").toDouble();
        // The range is tested before the cast, because converting a double that does not fit into
        // qint64 is undefined. A missing time reads as 0.
        c.lastSeenMs = lastSeen >= 0 && lastSeen <= kMaxTimeMs ? qint64(lastSeen) : 0;
        state.insert(c.mac, c);
    }
    return state;
}

State merged(const State& previous, const searchInfoList& heard, qint64 nowMs, qint64 forgetAfterMs)
{
    State state;
    // The limit is inclusive: with forgetAfterMs at 1000, a camera last heard 1000 ms ago stays
    // and one at 1001 ms goes. A time later than nowMs gives a negative age and stays.
    for (const Camera& c : previous)
        if (nowMs - c.lastSeenMs <= forgetAfterMs)
            state.insert(c.mac, c);
    // Looking in state would not do: it already holds remembered cameras, and those must be
    // replaced by what was heard now.
    QSet<QString> seen;
    for (const searchInfoPtr& d : heard) {
        const QString mac = d->mac.toLower();
        // Two records of one MAC (one camera answering with two models) would
        // be two series of one name and labels, which the collector refuses.
        if (mac.isEmpty() || seen.contains(mac))
            continue;
        seen.insert(mac);
        state.insert(mac,
                     Camera{mac, d->ip, d->model, d->name, d->fwVersion, typeName(d->searchType), nowMs});
    }
    return state;
}

QByteArray exposition(const Export& in)
{
    Writer w;
    QList<QByteArray> info, up, lastSeen, power;
    for (const Camera& c : in.cameras) {
        // The other series carry the mac alone, so a new name or address starts a new info series
        // without breaking the history of the others.
        const QByteArray mac = labels({{"mac", c.mac}});
        info << labels({{"mac", c.mac},
                        {"ip", c.ip},
                        {"model", c.model},
                        {"name", c.name},
                        {"firmware", c.firmware},
                        {"type", c.type}}) +
                    " 1";
        up << mac + (in.heard.contains(c.mac) ? " 1" : " 0");
        lastSeen << mac + ' ' + seconds(c.lastSeenMs);
        // A camera that gave no power answer gets no sample, since 0 would read as standby.
        if (in.powerAsked && in.heard.contains(c.mac) && in.powerOn.contains(c.mac))
            power << mac + (in.powerOn.value(c.mac) ? " 1" : " 0");
    }
    w.family("camlinq_camera_info", "Camera labels as last heard (value always 1).", info);
    w.family("camlinq_camera_up", "1 if the camera answered this search, 0 if only an earlier one.", up);
    w.family("camlinq_camera_last_seen_timestamp_seconds",
             "When the camera last answered a search (Unix time).", lastSeen);

    QList<QByteArray> problems;
    for (const CommissioningCheck::Kind kind : kKinds) {
        int count = 0;
        for (const CommissioningCheck::Problem& p : in.problems)
            count += p.kind == kind ? 1 : 0;
        problems << labels({{"kind", CommissioningCheck::kindName(kind)}}) + ' ' + QByteArray::number(count);
    }
    w.family("camlinq_problems", "Problems of each kind that camlinq-cli check reports.", problems);
    w.family("camlinq_search_duration_seconds", "How long the search collected replies.",
             {' ' + number(in.searchSeconds)});
    w.family("camlinq_export_timestamp_seconds", "When this file was written (Unix time).",
             {' ' + seconds(in.nowMs)});

    QList<QByteArray> cameras;
    // Remembered cameras that stayed silent are not counted, and a searched type without answers
    // is written as 0. The types must map to different names, or two samples would have the same
    // labels.
    for (const int type : in.searchedTypes) {
        int count = 0;
        for (const Camera& c : in.cameras)
            count += in.heard.contains(c.mac) && c.type == typeName(type) ? 1 : 0;
        cameras << labels({{"type", typeName(type)}}) + ' ' + QByteArray::number(count);
    }
    w.family("camlinq_cameras", "Cameras of each type that answered this search.", cameras);
    w.family("camlinq_camera_power_on",
             "1 if the camera answered the VISCA power inquiry with on, 0 with standby.", power);
    return w.text;
}

} // namespace CliPrometheus
