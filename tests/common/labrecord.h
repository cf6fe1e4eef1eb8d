#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The lab simulator's record ($CAMLINQ_LAB_RECORD): one JSON object per line,
// appended while the test runs. The events `keep` accepts; all without one.
inline QList<QJsonObject> labRecord(const std::function<bool(const QJsonObject&)>& keep = {})
{
    QList<QJsonObject> out;
    QFile file(qEnvironmentVariable("CAMLINQ_LAB_RECORD"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (!event.isEmpty() && (!keep || keep(event)))
            out << event;
    }
    return out;
}

// Whether an event has every given field ("a.b" reaches into objects).
inline bool labEventMatches(const QJsonObject& event, const QVariantMap& match)
{
    const QVariantMap fields = event.toVariantMap();
    for (auto it = match.cbegin(); it != match.cend(); ++it) {
        const QStringList path = it.key().split('.');
        QVariant value = fields.value(path[0]);
        for (int i = 1; i < path.size(); ++i)
            value = value.toMap().value(path[i]);
        if (value != it.value())
            return false;
    }
    return true;
}
