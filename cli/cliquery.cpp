/*
 * Runs two commands that ask cameras over the network and print the answers as a table or as JSON:
 * one logs in to a single camera's web pages, the other broadcasts an enquiry and gathers replies.
 * Both check their options first, then acquire a search object, start the request and let
 * waitFor() run the event loop so that replies can be handled. The results are copied into local
 * lists before the object is released, and the formatters work on those copies.
 */
#include "cliquery.h"

#include "cliargs.h"
#include "clicommand.h"
#include "cliformat.h"
#include "utility/utilitysearch.h"
#include "visca/viscaoipbroadcast.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace CliQuery
{

namespace
{
using namespace CliCommand;

// Runs the event loop until done() or the time is up.
void waitFor(double secs, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    // done() is asked at each tick, so even a condition that already holds takes about 50 ms to
    // end the wait, and the limit can be overrun by about as much. The captured references stay
    // valid because exec() returns before these locals go.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= qint64(secs * 1000))
            loop.quit();
    });
    tick.start();
    loop.exec();
}
} // namespace

QByteArray webCamerasTable(const QList<UtilitySearchCamInfo>& cameras, int cameraType)
{
    // The first row is the heading, and the cells below must keep its order. cameraType is one
    // value for the whole search, so it repeats in each row.
    QList<QStringList> rows{{"Model Name", "IPv4 Address", "MAC Address", "FW version", "Type"}};
    for (const UtilitySearchCamInfo& c : cameras)
        rows << QStringList{c.modelName, c.ipAddress, c.macAddress, c.fwVersion, QString::number(cameraType)};
    return CliFormat::table(rows);
}

QByteArray webCamerasJson(const QList<UtilitySearchCamInfo>& cameras, int cameraType)
{
    // cameraType stays a number here, while the table turns it into text. Without cameras the
    // result is an empty array.
    QJsonArray array;
    for (const UtilitySearchCamInfo& c : cameras)
        array.append(QJsonObject{{"Model", c.modelName},
                                 {"ipAddress", c.ipAddress},
                                 {"macAddress", c.macAddress},
                                 {"fwVersion", c.fwVersion},
                                 {"cameraType", cameraType}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray enquiryTable(const QList<ViscaOipBrcSeriesCamerasInfo>& cameras)
{
    // The cells below follow this order. They are all plain text, so a swapped pair would compile
    // and print under the wrong heading.
    QList<QStringList> rows{
        {"MAC Address", "Model Name", "Soft version", "IPv4 Address", "Mask", "Gateway", "Name", "Write"}};
    for (const ViscaOipBrcSeriesCamerasInfo& c : cameras)
        rows << QStringList{c.mac, c.model, c.softVersion, c.ipAdr, c.mask, c.gateway, c.name, c.write};
    return CliFormat::table(rows);
}

QByteArray enquiryJson(const QList<ViscaOipBrcSeriesCamerasInfo>& cameras)
{
    QJsonArray array;
    for (const ViscaOipBrcSeriesCamerasInfo& c : cameras)
        array.append(QJsonObject{{"mac", c.mac},
                                 {"model", c.model},
                                 {"softVersion", c.softVersion},
                                 {"ipAdr", c.ipAdr},
                                 {"mask", c.mask},
                                 {"gateway", c.gateway},
                                 {"name", c.name},
                                 {"write", c.write}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

int runQuery(const QStringList& args, const std::function<QString()>& readPassword)
{
    QCommandLineParser p;
    const QCommandLineOption ip("ip", "IPv4 address of the camera.", "IPV4");
    const QCommandLineOption user("user", "User ID of the camera's web pages.", "ID");
    const QCommandLineOption timeout("timeout", "Seconds to wait for the camera (default 5).", "SECONDS",
                                     "5");
    const QCommandLineOption json("json", "Print a JSON array.");
    p.addOptions({ip, user, timeout, json});
    int code = ExitOk;
    if (!parse(p, args,
               "camlinq-cli query: identify a camera by its web pages (HTTP with Basic authorization).\n"
               "The password is read from CAMLINQ_PASSWORD or standard input, never from the command line.",
               &code))
        return code;
    const std::optional<QString> ipText = CliArgs::ipv4(p.value(ip));
    if (!p.isSet(ip) || !ipText)
        return usageError("--ip: an IPv4 address is required");
    if (p.value(user).isEmpty())
        return usageError("--user: a user ID is required");
    double secs = 0;
    if (!seconds(p, timeout, &secs, &code))
        return code;
    // The password is asked for after the options have passed, so a mistyped command fails without
    // waiting for standard input.
    const QString password = readPassword();
    if (password.isEmpty())
        return usageError("password: set CAMLINQ_PASSWORD or give it on standard input");

    UtilitySearch* search = UtilitySearch::acquireUtilitySearch();
    search->initNetworkManager();
    bool authenticated = false;
    // Connected before authCamera() starts, so that an early signal is not missed. The lambda
    // writes to a local variable, so the connection must be cut before this function returns.
    const QMetaObject::Connection done =
        QObject::connect(search, &UtilitySearch::authSuccess, [&authenticated] { authenticated = true; });
    // Stays at failure unless a camera is actually printed.
    int result = ExitFailed;
    if (search->authCamera(*ipText, p.value(user), password) == 0) {
        // The wait ends at a successful login, when no request is left to wait for, or when the
        // time is up.
        waitFor(secs, [&] { return authenticated || search->pendingCgiRequests() == 0; });
        QList<UtilitySearchCamInfo> cameras;
        // The list holds pointers, so the values are copied while the search object is still held.
        for (const UtilitySearchCamInfo* c : search->getUtilitySearchCamList())
            cameras << *c;
        // A successful login alone is not enough: without an entry in the list there is nothing to
        // identify the camera by.
        if (authenticated && !cameras.isEmpty()) {
            print(p.isSet(json) ? webCamerasJson(cameras, search->getCameraType())
                                : webCamerasTable(cameras, search->getCameraType()));
            result = ExitOk;
        } else {
            // Kept in a variable so that the pointer from constData() is still valid in the call
            // below.
            const QByteArray oversized = QString("its web page answered with more than %1 bytes")
                                             .arg(UtilitySearch::MaxCgiReplyBytes)
                                             .toLatin1();
            // The causes are tried in order: a request still open means the time ran out, then
            // comes a reply above the size limit, and what remains is a refused login or no camera
            // page.
            fprintf(stderr, "camlinq-cli: no camera identified at %s: %s\n", ipText->toLatin1().constData(),
                    search->pendingCgiRequests() > 0    ? "no answer in time"
                    : search->oversizedCgiReplies() > 0 ? oversized.constData()
                                                        : "wrong user ID or password, or no camera web page");
        }
    }
    // Set-up is undone in reverse: the connection, the network manager, then the search object. No
    // path returns between acquiring the object and this point, and a new early return would skip
    // these steps.
    QObject::disconnect(done);
    search->releaseNetWorkManager();
    UtilitySearch::release();
    return result;
}

int runEnquire(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption timeout("timeout", "Seconds to collect answers (default 3).", "SECONDS", "3");
    const QCommandLineOption json("json", "Print a JSON array.");
    p.addOptions({timeout, json});
    int code = ExitOk;
    if (!parse(
            p, args,
            "camlinq-cli enquire: broadcast the VISCA network-setting enquiry (UDP 52380) from every host\n"
            "address and print the cameras that answer.",
            &code))
        return code;
    double secs = 0;
    if (!seconds(p, timeout, &secs, &code))
        return code;
    ViscaOipBroadcast* enquiry = ViscaOipBroadcast::acquireViscaOipBroadcast();
    enquiry->triggerBroadcast(); // at once, not only after the first 5 s
    // The number of cameras that will answer is not known, so no condition ends the wait early and
    // the full time is used.
    waitFor(secs, [] { return false; });
    QList<ViscaOipBrcSeriesCamerasInfo> cameras;
    // The list is filled before release(), and printing then needs nothing from the enquiry
    // object.
    enquiry->getViscaOipBrcSeriesCameraList(cameras);
    ViscaOipBroadcast::release();
    print(p.isSet(json) ? enquiryJson(cameras) : enquiryTable(cameras));
    // Silence is not a failure here: the JSON array is then empty, or the table is given its
    // heading alone.
    return ExitOk;
}

} // namespace CliQuery
