/*
 * Sends numbered JSON commands over one web socket and waits for the answer with the same number,
 * which gives callers plain blocking calls. open() must succeed first; openPage() then yields the
 * session that evaluate(), the polling calls and screenshot() need. All waiting runs the event
 * loop, since answers are delivered by a signal, so other timers and slots of the test can run
 * during a call.
 */
#pragma once

// Drives a headless Chromium through its DevTools protocol: open a page,
// evaluate JavaScript in it, take a screenshot.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <QWebSocket>

#include <functional>

class DevToolsClient : public QObject
{
    Q_OBJECT
public:
    DevToolsClient()
    {
        // Messages without an id are events, not answers, and are dropped.
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains("id"))
                answers.insert(message.value("id").toInt(), message);
        });
    }

    // Chromium writes its port and browser path into DevToolsActivePort once it listens.
    bool open(const QString& profileDir, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        QStringList lines;
        while (clock.elapsed() < timeoutMs) {
            QFile file(profileDir + "/DevToolsActivePort");
            if (file.open(QIODevice::ReadOnly))
                lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
            // Both lines are needed, so a file caught half written is read again.
            if (lines.size() >= 2)
                break;
            QTest::qWait(100);
        }
        if (lines.size() < 2)
            return false;
        socket.open(QUrl(QString("ws://127.0.0.1:%1%2").arg(lines[0], lines[1])));
        // The clock is not restarted, so timeoutMs covers the wait for the file and the connection
        // together.
        while (socket.state() != QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    // Returns the result object, or an empty one after an error or a timeout; only the error is
    // logged. Without a session the command goes to the browser itself.
    QJsonObject command(const QString& method, const QJsonObject& params = {}, const QString& session = {},
                        int timeoutMs = 30000)
    {
        const int id = nextId++;
        QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
        if (!session.isEmpty())
            message.insert("sessionId", session);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        QElapsedTimer clock;
        clock.start();
        while (!answers.contains(id) && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        // take() on a missing id gives an empty object. An answer that comes too late stays under
        // its own id and cannot be mistaken for that of a later command.
        const QJsonObject answer = answers.take(id);
        if (answer.contains("error"))
            qWarning(
                "DevTools %s: %s", qPrintable(method),
                QJsonDocument(answer.value("error").toObject()).toJson(QJsonDocument::Compact).constData());
        return answer.value("result").toObject();
    }

    // A new tab on `url`; returns its session.
    QString openPage(const QString& url)
    {
        const QString target = command("Target.createTarget", {{"url", url}}).value("targetId").toString();
        // With flatten set, the page's traffic shares this socket and is told apart by sessionId,
        // which is why command() can put that at the top level.
        return command("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})
            .value("sessionId")
            .toString();
    }

    // The value is copied back as JSON, so the expression should give plain data, not a DOM node.
    // A failed evaluation comes back as an undefined value.
    QJsonValue evaluate(const QString& session, const QString& expression)
    {
        const QJsonObject result =
            command("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
        return result.value("result").toObject().value("value");
    }

    // Polls `expression` until `done` accepts its value; returns the last value.
    // A page still loading gives no value, so it is polled on, not taken for an answer.
    QJsonValue waitUntil(const QString& session, const QString& expression,
                         const std::function<bool(const QJsonValue&)>& done, int timeoutMs = 30000)
    {
        // The limit is tested between polls only; a single evaluation may itself wait up to the
        // default 30 seconds of command(), so the whole call can overrun.
        QElapsedTimer clock;
        clock.start();
        QJsonValue value;
        while (clock.elapsed() < timeoutMs) {
            value = evaluate(session, expression);
            if (done(value))
                break;
            QTest::qWait(100);
        }
        // After a timeout this is a value that done refused, so the caller still has to check it.
        return value;
    }

    // Polls `expression` until it gives `expected`; returns the last value.
    QJsonValue waitFor(const QString& session, const QString& expression, const QJsonValue& expected,
                       int timeoutMs = 30000)
    {
        return waitUntil(
            session, expression, [&](const QJsonValue& v) { return v == expected; }, timeoutMs);
    }

    bool screenshot(const QString& session, const QString& path)
    {
        const QByteArray png =
            QByteArray::fromBase64(command("Page.captureScreenshot", {{"format", "png"}}, session)
                                       .value("data")
                                       .toString()
                                       .toLatin1());
        QFile file(path);
        // The empty check comes first, so a failed capture neither creates the file nor wipes an
        // existing one.
        return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
    }

    QWebSocket socket;

private:
    // Filled by the socket's message handler and emptied by command(), keyed by request id.
    QHash<int, QJsonObject> answers;
    int nextId = 1;
};
