#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// One device as the web page sees it. The window fills these from its own
// device rows, so this folder needs nothing from the search.
struct WebDeviceRow {
    int searchType = 0; // 0 utility-search camera, 1 wireless document camera, 2 control box
    QString name;
    QString model;
    QString serialNo;
    QString ip;
    QString mac;
    QString fwVersion;
};

// One request of the page, decoded from its envelope; a text that is not
// a JSON object decodes to empty fields, which name no request.
struct WebRequest {
    QString cmdType; // "cmd_type"
    QString name;    // "payload" / "name"
    QJsonObject params;
};

// The page protocol's codec: decodes the page's request texts and encodes
// every reply text, which it hands to the page through sendText. What a
// request does is the bridge's request table. The replies that carry no data
// are built once and kept: a page may ask many times a second.
class WebAnalytic : public QObject
{
    Q_OBJECT
public:
    explicit WebAnalytic(QObject* parent = nullptr);

    [[nodiscard]] static WebRequest paseFromHtml(const QString& text);
    // A string member of a request's params; empty when missing or not a string.
    static QString textParam(const QJsonObject& params, const char* key);
    // A string member read as a base-10 integer; 0 when missing, not a string or not a number.
    static int numberParam(const QJsonObject& params, const char* key);
    void sendDeviceList(QList<WebDeviceRow> list);
    void sendFailCase(int failCase);
    void sendStatus(int status);
    void sendIsNeedUpdate(int needUpdate, QString version);
    // The text sendDeviceList emits, and its sending when written elsewhere.
    static QString deviceListText(const QList<WebDeviceRow>& list);
    void sendDeviceListText(const QString& text);

signals:
    void sendText(QString text);

public:
    // The reply texts the send functions emit, for an answer to one page.
    static QString failCaseText(int failCase);
    static QString statusText(int status);
    // An "ErrorMsg" reply with a message of its own.
    static QString errorMessageText(const QString& message);

private:
    static WebRequest decode(const QString& text);
    static const QString& fixedReply(QHash<int, QString>& texts, int code, QString (*build)(int));

    QHash<int, QString> failTexts;
    QHash<int, QString> statusTexts;
    QString upToDateText;
};
