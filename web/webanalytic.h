#pragma once

#include <QHash>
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

// Turns the web page's request texts into signals and builds every reply
// text. The replies that carry no data are built once and kept: a page may
// ask many times a second.
class WebAnalytic : public QObject
{
    Q_OBJECT
public:
    explicit WebAnalytic(QObject* parent = nullptr);

    void paseFromHtml(QString text);
    void sendDeviceList(QList<WebDeviceRow> list);
    void sendFailCase(int failCase);
    void sendStatus(int status);
    void sendIsNeedUpdate(int needUpdate, QString version);
    // The text sendDeviceList emits, and its sending when written elsewhere.
    static QString deviceListText(const QList<WebDeviceRow>& list);
    void sendDeviceListText(const QString& text);

signals:
    void sendText(QString text);
    void UpdateDeviceList();
    void setDevicePowerStatus(QString ip, QString mac, int status);
    void checkViscaStatus();
    void checkVersion();

private:
    enum class Request { None, UpdateDeviceList, SetPower, CheckVersion, Status };
    struct ParsedRequest {
        bool valid = false;
        QString text;
        Request kind = Request::None;
        QString ip;
        QString mac;
        int status = 0;
    };
    static ParsedRequest parseRequest(const QString& text);
    static QString failCaseText(int failCase);
    static QString statusText(int status);
    static const QString& fixedReply(QHash<int, QString>& texts, int code, QString (*build)(int));

    QHash<int, QString> failTexts;
    QHash<int, QString> statusTexts;
    QString upToDateText;
    ParsedRequest lastRequest;
};
