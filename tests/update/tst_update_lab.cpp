// The update end to end against a local server: releases are zipped and signed
// with minisign at run time; the window's boxes and the quit go to test hooks.
#include "aboutdlg.h"
#include "camlinq.h"
#include "tests/common/uihooks.h"

#include "tests/common/fakesearchbackend.h"

#include "update/downloadmanager.h"
#include "update/updateflow.h"
#include "update/updatesettings.h"
#include "web/webanalytic.h"
#include "web/webconnectiongate.h"
#include "webbridge/webbridgecontroller.h"

#include "../web/webchannelclient.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// One build above 1.1.1010.0, the installed version that the About box test checks. The expected
// box texts spell this number out again, so changing it here means changing them too.
const QString newVersion = "1.1.1011.0";
// The name is used three ways: as the route on the server, in the announced download address, and
// as the file name in the data folder.
const QString archiveName = "Camlinq-1.1.1011.0.zip";

// A default Response is a 404 with an empty body, which is also what a request for an unregistered
// path gets.
struct Response {
    int status = 404;
    QByteArray body;
    // Sends this many body bytes, then nothing until releaseHeld() or cutHeld(); -1 sends it all.
    int holdAt = -1;
    // Takes the request and never answers.
    bool silent = false;
};

// Enough HTTP/1.1 for the download manager: one GET per connection.
class TinyHttpServer : public QTcpServer
{
public:
    // Keyed by the full request path, such as "/Camlinq/update.cfg". An entry is looked up when a
    // request is complete, so a test can change a route up to that moment.
    QMap<QByteArray, Response> routes;
    // Counted once per complete request head, before the response is chosen, so silent and 404
    // routes count as well. The tests use this to prove that something was not fetched.
    QMap<QByteArray, int> hits;

    // Becomes false on release or cut, and also when the client drops the connection, because the
    // pointer clears itself once the socket is deleted.
    bool holding() const { return !held.isNull(); }
    // Sends the part kept back by serve(). The disconnect lets written bytes go out before it
    // closes, so the client receives the full announced length. Without a held connection this
    // does nothing.
    void releaseHeld()
    {
        if (held) {
            held->write(heldRest);
            held->disconnectFromHost();
        }
        held.clear();
    }
    // The connection breaks off in the middle of the body.
    void cutHeld()
    {
        // abort() closes at once, with fewer bytes sent than Content-Length promised, so the
        // client sees a broken transfer and not a short but complete body.
        if (held)
            held->abort();
        held.clear();
    }

    TinyHttpServer()
    {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Deletion is deferred because the signal comes from the socket itself, which must
                // outlive its own handler.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // The socket is also the context object, so this handler goes away together with
                // the socket it captures.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }

private:
    // Runs on every readyRead, so a request arriving in pieces passes here several times. Nothing
    // is answered until the blank line that ends the head has come in.
    void serve(QTcpSocket* socket)
    {
        QByteArray& pending = buffers[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        // The request line "GET /Camlinq/update.cfg HTTP/1.1" split at spaces has the path at
        // index 1. The path is copied out before the buffer entry is removed, since `pending`
        // refers into that entry and is dead afterwards.
        const QByteArray path = pending.split(' ').value(1);
        buffers.remove(socket);
        ++hits[path];
        // This is a copy, so changing the route later does not affect a response already begun.
        const Response response = routes.value(path);
        // The connection stays open with no byte sent, so only the client's own timeout can end
        // the wait.
        if (response.silent)
            return;
        // Content-Length states the whole body even when part of it is held back. That is how the
        // client knows more is due and treats a cut as a failure. Any status but 200 gets the text
        // "Not Found".
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                          (response.status == 200 ? " OK" : " Not Found") +
                          "\r\nContent-Type: application/octet-stream" +
                          "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                          "\r\nConnection: close\r\n\r\n";
        // With holdAt 0 only the head goes out; with 10000 the first 10000 body bytes follow it
        // and the rest waits in heldRest. There is one slot, so a second held response would
        // replace the first.
        if (response.holdAt >= 0) {
            socket->write(head + response.body.left(response.holdAt));
            held = socket;
            heldRest = response.body.mid(response.holdAt);
            return;
        }
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }

    QMap<QTcpSocket*, QByteArray> buffers;
    QPointer<QTcpSocket> held;
    QByteArray heldRest;
};

// The text a page sends to ask for a version check. Tests pass it to the bridge directly or
// through a web channel client.
const QString checkVersion = R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})";

// What the page was sent, read back: version answers as {needUpdate, version},
// failures as {fail case}.
class PageAnswers
{
public:
    // Recording starts here, so the object has to be created before the check it is meant to
    // observe.
    explicit PageAnswers(WebBridgeController* bridge) : spy(bridge->pageProtocol(), &WebAnalytic::sendText) {}

    QList<QVariantList> answers() const { return read("CheckVersion"); }
    QList<QVariantList> fails() const { return read("ErrorMsg"); }

    // Holds every text sent to the page, whatever its name. Its size therefore shows that exactly
    // one text went out, which the filtered lists alone could not.
    QSignalSpy spy;

private:
    // Goes through the recorded texts in the order sent and skips those with another name. A text
    // that is not a JSON object has an empty name and is skipped too.
    QList<QVariantList> read(const QString& name) const
    {
        QList<QVariantList> result;
        for (const QList<QVariant>& sent : spy) {
            const QJsonObject payload =
                QJsonDocument::fromJson(sent.at(0).toString().toUtf8()).object().value("payload").toObject();
            const QJsonObject params = payload.value("params").toObject();
            if (payload.value("name").toString() != name)
                continue;
            // For example, Status "Is_need_update" with Version "1.1.1011.0" becomes {1,
            // "1.1.1011.0"}, and Msg "Download_cfg_Fail" becomes {6}. An unknown message becomes
            // {-1}, which matches no expected value and so fails the test.
            if (name == "CheckVersion")
                result << QVariantList{params.value("Status").toString() == "Is_need_update" ? 1 : 0,
                                       params.value("Version").toString()};
            else
                result << QVariantList{params.value("Msg").toString() == "Download_cfg_Fail"   ? 6
                                       : params.value("Msg").toString() == "Download_zip_Fail" ? 7
                                                                                               : -1};
        }
        return result;
    }
};

// What one box showed. `hasParent` is kept apart from `parent` because the guarded pointer turns
// null if the widget is deleted later, which would look like a box without a parent.
struct Box {
    QPointer<QWidget> parent;
    bool hasParent = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};
} // namespace

// Most tests share one pattern: publish() sets up a good release, single routes are then spoiled,
// spies are attached, and a check is started. A timed wait follows for the expected result, then
// often a short pause, so that an extra box, text or request would still be caught by the final
// counts.
class TestUpdateLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    // Holds the key pairs and the files being signed. It is the working directory of the programs
    // started by run(), so they can be given bare file names.
    QTemporaryDir work;
    TinyHttpServer server;
    // Ends with a slash, because file names are appended to it directly.
    QString base;
    QString publicKey;
    // Declared first: it outlives the windows.
    FakeSearchBackend searchBackend;
    // One window serves all tests, so whatever a test changes on it or on its manager has to be
    // put back in init().
    Camlinq* window = nullptr;
    QList<Box> boxes;
    // The button the simulated user presses, provided the box offers it. onBox may change it while
    // a box is being handled.
    QMessageBox::StandardButton answer = QMessageBox::No;
    std::function<void(const Box&)> onBox;
    // The quit hook only counts, so the test process lives on after an installation and can
    // inspect the result.
    int quits = 0;
    QList<int> quitsWhenTold; // quits counted when each information box came

    // File names are appended to this without a separator, so the tests rely on the folder ending
    // in a slash.
    QString data() const { return UpdateSettings::dataFolder(); }
    // Must stay the same path that install.sh writes in release(), or an installation that ran
    // would go unnoticed.
    QString marker() const { return QDir::homePath() + "/installed.marker"; }

    // Returns standard output. A timeout of 30 s, a crash or a non-zero exit code only prints a
    // warning, and the caller receives whatever was written, so the failure shows up in a later
    // check.
    QByteArray run(const QString& program, const QStringList& arguments,
                   const QByteArray& input = QByteArray())
    {
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.start(program, arguments);
        process.write(input);
        // Ends the input, so a program that reads it to the end does not wait for more.
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            qWarning() << program << arguments << process.readAllStandardError();
        return process.readAllStandardOutput();
    }

    // Returns a detached minisign signature of the content. The key name is relative to the work
    // folder; passing "other.key" gives a well-formed signature that does not belong to the
    // published key.
    QByteArray sign(const QByteArray& content, const QString& secretKey = "release.key")
    {
        QFile file(work.filePath("to-sign"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        // If signing fails, the result must be empty and not the signature left over from the call
        // before.
        QFile::remove(work.filePath("to-sign.minisig"));
        run("minisign", {"-S", "-s", secretKey, "-m", "to-sign", "-t", "Camlinq test release"});
        QFile signature(work.filePath("to-sign.minisig"));
        signature.open(QIODevice::ReadOnly);
        return signature.readAll();
    }

    // A release whose install.sh leaves the folder it ran in as the marker,
    // plus one more entry given as (name, kind) for the refusal cases.
    QByteArray release(const QString& extraName = QString(), const QString& extraKind = QString(),
                       int padding = 0)
    {
        // The three arguments arrive as sys.argv[1] to [3], since argv[0] is "-c". ZipFile stores
        // entries uncompressed by default, and tests depend on it: the text of readme.txt can be
        // found in the archive's bytes, and 60000 padding bytes make it larger than 60000. An
        // extra entry carries Unix mode bits in the upper half of external_attr; 0o120777 marks a
        // symbolic link, whose content is its target, here /tmp.
        const QString script = R"(
import io, os, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, 'w') as z:
    z.writestr('install.sh', 'pwd > "$HOME/installed.marker"\n')
    z.writestr('Camlinq/readme.txt', 'release\n')
    if int(sys.argv[3]):
        z.writestr('Camlinq/payload.bin', os.urandom(int(sys.argv[3])))
    name, kind = sys.argv[1], sys.argv[2]
    if name:
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = (0o120777 if kind == 'link' else 0o100644) << 16
        z.writestr(info, '/tmp' if kind == 'link' else 'evil\n')
sys.stdout.buffer.write(out.getvalue())
)";
        // The lab can name another interpreter through this variable.
        QString python = qEnvironmentVariable("CAMLINQ_LAB_PYTHON");
        if (python.isEmpty())
            python = "python3";
        return run(python, {"-c", script, extraName, extraKind, QString::number(padding)});
    }

    // Builds the text of update.cfg. Passing another `key` renames the entry that holds the
    // download address.
    QByteArray config(const QString& version, qint64 size, const QString& key = "Linux_Path")
    {
        return QString("[Other]\nVersion=9.9.9.9\n\n[OTA]\nVersion=%1\nReleaseDate=2026-12-01\n"
                       "Mac_Path=%2mac/%3\n%4=%2%3\nFileSize=%5\n")
            .arg(version, base, archiveName, key)
            .arg(size)
            .toUtf8();
    }

    // Replaces the whole route, which resets holdAt and silent to their defaults. Tests that hold
    // or silence a route therefore set that after publishing.
    void serve(const QByteArray& path, const QByteArray& body, int status = 200)
    {
        server.routes["/Camlinq/" + path] = Response{status, body};
    }

    // A signed configuration announcing a signed release.
    QByteArray publish(const QString& version, const QByteArray& archive)
    {
        // The announced size is the archive's real size. The configuration is returned so that a
        // test can alter it and serve it against the signature made here, or sign it anew.
        const QByteArray cfg = config(version, archive.size());
        serve("update.cfg", cfg);
        serve("update.cfg.minisig", sign(cfg));
        serve(archiveName.toUtf8(), archive);
        serve((archiveName + ".minisig").toUtf8(), sign(archive));
        return cfg;
    }

    // Zero for a path that was never requested.
    int hits(const QString& path) const { return server.hits.value(("/Camlinq/" + path).toUtf8()); }

    QStringList texts() const
    {
        QStringList result;
        for (const Box& box : boxes)
            result << box.text;
        return result;
    }

private slots:
    // Runs once. The server must listen before its address is known, and the update address and
    // key must be in the environment before the window is built.
    void initTestCase()
    {
        // init() empties the data folder and installations write to the home folder, so running
        // this outside the lab would touch the user's own files.
        QVERIFY2(qEnvironmentVariable("CAMLINQ_LAB") == "1", "run inside tests/lab/lab.sh");
        // With a proxy set, requests for the local server could be sent elsewhere.
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(proxy);
        QVERIFY(work.isValid());
        // Port 0 lets the system pick a free port, which is read back for the address below.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        base = QString("http://127.0.0.1:%1/Camlinq/").arg(server.serverPort());

        // -W creates the keys without a password, so neither this step nor later signing stops at
        // a prompt.
        run("minisign", {"-G", "-W", "-p", "release.pub", "-s", "release.key"});
        // A second valid pair for the cases where the signature is sound but made by the wrong
        // key.
        run("minisign", {"-G", "-W", "-p", "other.pub", "-s", "other.key"});
        QFile key(work.filePath("release.pub"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        // The whole file is passed on, comment line included, not just the key itself.
        publicKey = QString::fromLatin1(key.readAll());
        QVERIFY(publicKey.startsWith("untrusted comment: minisign public key"));
        qputenv("CAMLINQ_UPDATE_SERVER", base.toUtf8());
        qputenv("CAMLINQ_UPDATE_PUBKEY", publicKey.toUtf8());

        // The window needs a search backend, but these tests do not search: the backend lists no
        // network cards and ignores the start of a search.
        FakeSearchBackend::Hooks hooks;
        hooks.queryNetCardList = [] { return netCardInfoList(); };
        hooks.startSearch = [](const QString&) {};
        searchBackend.hooks = hooks;
        // This hook gets no parent, so the box is stored without one. The number of quits so far
        // is stored beside it, which lets a test prove that the user was told before the quit and
        // not after.
        ui.onInformation = [this](const QString& title, const QString& text) {
            boxes << Box{nullptr, false, QMessageBox::Information, title, text, QMessageBox::Ok};
            quitsWhenTold << quits;
        };
        ui.onMessageBox = [this](QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text, QMessageBox::StandardButtons buttons) {
            boxes << Box{parent, parent != nullptr, icon, title, text, buttons};
            // Called after the box is recorded but before the answer is read, so a test can act
            // while the box is still open and can choose the answer for this very box.
            if (onBox)
                onBox(boxes.last());
            // With `answer` set to Yes, a question offering Yes and No gets Yes, while a plain
            // notice offering just Ok gets Ok.
            return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
        };
        ui.onQuit = [this] { ++quits; };
        window = new Camlinq(&searchBackend, ui);
    }

    // Deleted here and not left to the end of the process, while the search backend it was given
    // still exists.
    void cleanupTestCase() { delete window; }

    // QtTest calls this before each test function and each of its data rows, so every row starts
    // from an empty server and data folder.
    void init()
    {
        if (server.holding()) {
            // A test that failed half-way: let its broken download report before the next starts.
            server.cutHeld();
            // The wait runs the event loop, so the late failure report lands in the lists before
            // they are cleared below.
            QTest::qWait(200);
        }
        // stalledServer lowers this to 700 ms, and it has to be restored even if that test stops
        // early.
        window->updateManager()->setStallTimeout(30000);
        boxes.clear();
        quits = 0;
        quitsWhenTold.clear();
        answer = QMessageBox::No;
        onBox = nullptr;
        server.routes.clear();
        server.hits.clear();
        // Some tests replace the server address to act as if none were set.
        qputenv("CAMLINQ_UPDATE_SERVER", base.toUtf8());
        qputenv("CAMLINQ_UPDATE_PUBKEY", publicKey.toUtf8());
        // Removes downloads, signatures and the local record, any of which would make the next
        // check start from an earlier release. Only files are listed; the extraction folder is
        // removed separately.
        for (const QString& name : QDir(data()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(data() + name);
        QDir(data() + "tmpOTAUpdateFile").removeRecursively();
        QFile::remove(marker());
    }

    void aboutBox()
    {
        AboutDlg* about = window->aboutDialog();
        QVERIFY(about->isHidden());
        window->btnAbout->click();
        QVERIFY(about->isVisible());
        // The box has no parent widget, so it is a window of its own.
        QCOMPARE(about->parentWidget(), nullptr);
        QCOMPARE(about->windowTitle(), QString("About"));
        QCOMPARE(about->label_Version->text(), QString("1.1.1010.0"));
        QCOMPARE(about->size(), QSize(343, 388));
        QVERIFY(about->textBrowser->toPlainText().contains("All rights reserved"));
        about->close();
        QVERIFY(about->isHidden());
        // Opening it a second time shows that closing hides the dialog and does not delete it. The
        // pointer taken at the start relies on that as well.
        window->btnAbout->click();
        QVERIFY(about->isVisible());
        about->hide();
    }

    // The About box's button is a manual check: the answer comes over the About box.
    void manualUpToDate()
    {
        publish("1.1.1010.0", release());
        // The spy has to exist before the click, or an early signal would be missed.
        QSignalSpy checked(window->updateManager(), &DownloadManager::versionUpdate);
        window->aboutDialog()->btnCheckUpdate->click();
        QVERIFY(checked.wait(10000));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].parent.data(), window->aboutDialog());
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QString("Software Update"));
        QCOMPARE(boxes[0].text, QString("Software is up to date."));
        QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The release was published and could have been fetched, so zero requests mean that the
        // version comparison alone stopped the download.
        QCOMPARE(hits(archiveName), 0);
        // The fetched configuration is kept under this name, apart from update.cfg in the same
        // folder, which records a finished download.
        QVERIFY(QFile::exists(data() + "ServerUpdate.cfg"));
    }

    void automaticSameOrOlderSaysNothing_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("same") << "1.1.1010.0";
        // Textually greater, numerically older: no downgrade offered.
        QTest::newRow("1.1.999.0") << "1.1.999.0";
    }

    void automaticSameOrOlderSaysNothing()
    {
        QFETCH(QString, version);
        publish(version, release());
        QSignalSpy checked(window->updateManager(), &DownloadManager::versionUpdate);
        window->startAutoUpdateCheck();
        QVERIFY(checked.wait(10000));
        // A box might come just after the signal, so the test waits a moment before concluding
        // that there was none.
        QTest::qWait(100);
        QCOMPARE(texts(), QStringList());
        QCOMPARE(hits(archiveName), 0);
    }

    void newerRelease_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("yes");
        QTest::newRow("manual, yes installs") << true << true;
        QTest::newRow("manual, no") << true << false;
        QTest::newRow("automatic, over the window, yes installs") << false << true;
        QTest::newRow("automatic, no") << false << false;
    }

    void newerRelease()
    {
        QFETCH(bool, manual);
        QFETCH(bool, yes);
        publish(newVersion, release());
        answer = yes ? QMessageBox::Yes : QMessageBox::No;
        QSignalSpy checked(window->updateManager(), &DownloadManager::versionUpdate);
        if (manual)
            window->checkSWUpdate();
        else
            window->startAutoUpdateCheck();
        QVERIFY(checked.wait(10000));
        // True means there is a release to download. A newer release already on disk gives false,
        // as alreadyDownloaded shows.
        QCOMPARE(checked[0][0].toBool(), true);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QString("There is new software version 1.1.1011.0 can be download."));
        QCOMPARE(boxes[0].title, QString("Software Update"));
        QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // The cast gives both branches of the conditional a common type. A manual check asks over
        // the About box, an automatic one over the main window.
        QCOMPARE(boxes[0].parent.data(), manual ? static_cast<QWidget*>(window->aboutDialog()) : window);

        if (!yes) {
            // Leaves time for a download started in spite of No to reach the server and be
            // counted.
            QTest::qWait(500);
            QCOMPARE(hits(archiveName), 0);
            QVERIFY(!QFile::exists(data() + archiveName));
            QVERIFY(!QFile::exists(marker()));
            return;
        }
        // The download shows its progress.
        auto* progress = window->findChild<QProgressDialog*>();
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 10000);
        // A dialog that was merely closed would be hidden too; the value shows that the download
        // ran to its end.
        QCOMPARE(progress->value(), 100);
        // Installation waits 3 s after the download, then runs the script and quits;
        // the user is told before.
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 15000);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].text, QString("Camlinq closes now to install the new software version."));
        // One information box came, at a time when no quit had been counted.
        QCOMPARE(quitsWhenTold, QList<int>{0});
        QFile done(marker());
        QVERIFY(done.open(QIODevice::ReadOnly));
        const QString ranIn = QString::fromUtf8(done.readAll()).trimmed();
        // Both sides are made canonical, so a symbolic link in the path cannot make the same
        // folder compare as different.
        QCOMPARE(QFileInfo(ranIn).canonicalFilePath(),
                 QFileInfo(data() + "tmpOTAUpdateFile").canonicalFilePath());
        // 0x0077 covers the read, write and execute bits of group and others. None may be set, so
        // only the owner can get at the extracted files.
        QCOMPARE(QFileInfo(data() + "tmpOTAUpdateFile").permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(!QFile::exists(data() + archiveName));
        QCOMPARE(hits(archiveName), 1);
        QCOMPARE(hits(archiveName + ".minisig"), 1);
        // The local update.cfg is the record of the downloaded release, and the next check relies
        // on it to recognise an archive already on disk.
        QSettings record(data() + "update.cfg", QSettings::IniFormat);
        QCOMPARE(record.value("OTA/Version").toString(), newVersion);
        QCOMPARE(record.value("OTA/Path").toString(), base + archiveName);
        QCOMPARE(record.value("OTA/FileSize").toLongLong(),
                 server.routes["/Camlinq/" + archiveName.toUtf8()].body.size());
    }

    // A release recorded and verified on disk is installed without fetching it again;
    // if it vanishes before installing, the user is asked whether to fetch it anew.
    void alreadyDownloaded_data()
    {
        QTest::addColumn<bool>("vanishes");
        QTest::newRow("installs from disk") << false;
        QTest::newRow("vanished") << true;
    }

    void alreadyDownloaded()
    {
        QFETCH(bool, vanishes);
        const QByteArray archive = release();
        publish(newVersion, archive);
        // The archive, its signature and the record below recreate by hand the state a finished
        // download leaves behind. The archive is published as well, so a needless fetch would
        // succeed and be counted.
        QFile file(data() + archiveName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(archive);
        file.close();
        QFile signature(data() + archiveName + ".minisig");
        QVERIFY(signature.open(QIODevice::WriteOnly));
        signature.write(sign(archive));
        signature.close();
        {
            // The inner scope matters: QSettings writes its values to the file at the latest when
            // it is destroyed, and this must happen before the check reads them.
            QSettings record(data() + "update.cfg", QSettings::IniFormat);
            record.setValue("OTA/Version", newVersion);
            record.setValue("OTA/ReleaseDate", "2026-12-01");
            record.setValue("OTA/Path", base + archiveName);
            record.setValue("OTA/FileSize", qint64(archive.size()));
        }
        answer = QMessageBox::Yes;
        if (vanishes) {
            // At the first question the file is deleted while the answer stays Yes, so the
            // installation starts without its archive. The second question, whether to download
            // again, is then answered No.
            onBox = [this](const Box& box) {
                if (box.text.contains("already downloaded"))
                    QFile::remove(data() + archiveName);
                else
                    answer = QMessageBox::No;
            };
        }
        QSignalSpy checked(window->updateManager(), &DownloadManager::versionUpdate);
        window->checkSWUpdate();
        QVERIFY(checked.wait(10000));
        QCOMPARE(checked[0][0].toBool(), false);
        QVERIFY(boxes.size() >= 1);
        QCOMPARE(
            boxes[0].text,
            QString("Software version 1.1.1011.0 is already downloaded. Do you want to install it now?"));
        QCOMPARE(boxes[0].parent.data(), window->aboutDialog());
        if (vanishes) {
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes[1].text, QString("File not exist, do you want to download again?"));
            // The first question stood over the About box, but this one comes over the main
            // window.
            QCOMPARE(boxes[1].parent.data(), window);
            QCOMPARE(boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
            QTest::qWait(300);
            QCOMPARE(quits, 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 15000);
            QVERIFY(QFile::exists(marker()));
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes[1].text, QString("Camlinq closes now to install the new software version."));
        }
        // Holds for both rows: one installs from disk, the other declines the new download.
        QCOMPARE(hits(archiveName), 0);
    }

    // failCase 0 marks the rows where a version answer is expected; otherwise `answer` is not
    // looked at. When no update is needed, the version sent to the page is empty.
    void webCheck_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QVariantList>("answer");
        QTest::addColumn<int>("failCase");
        QTest::newRow("newer") << "newer" << QVariantList{1, newVersion} << 0;
        QTest::newRow("same") << "same" << QVariantList{0, QString()} << 0;
        QTest::newRow("older by number") << "1.1.999.0" << QVariantList{0, QString()} << 0;
        QTest::newRow("configuration missing") << "404" << QVariantList() << 6;
        QTest::newRow("configuration tampered") << "tampered" << QVariantList() << 6;
        QTest::newRow("server not set") << "unset" << QVariantList() << 6;
    }

    // The web page gets its answer as data; nothing is shown and nothing downloaded.
    void webCheck()
    {
        QFETCH(QString, variant);
        QFETCH(QVariantList, answer);
        QFETCH(int, failCase);
        const QString version = variant == "newer"       ? newVersion
                                : variant == "1.1.999.0" ? variant
                                                         : "1.1.1010.0";
        const QByteArray cfg = publish(version, release());
        if (variant == "404")
            serve("update.cfg", "gone", 404);
        // Only the configuration changes; the signature on the server still belongs to the text
        // before the change.
        if (variant == "tampered")
            serve("update.cfg", QByteArray(cfg).replace("1.1.1010.0", "1.1.1099.0"));
        // The default address counts as no server set, so this row expects a failure without a
        // single request.
        if (variant == "unset")
            qputenv("CAMLINQ_UPDATE_SERVER", UpdateSettings::defaultServerUrl);
        PageAnswers page(window->webBridge());
        QSignalSpy checked(window->updateManager(), &DownloadManager::versionUpdate);
        window->webBridge()->handlePageText(checkVersion);
        QTRY_COMPARE_WITH_TIMEOUT(page.spy.size(), 1, 10000);
        // A second text to the page, or a box, would have to turn up within this pause.
        QTest::qWait(200);
        QCOMPARE(page.spy.size(), 1);
        if (failCase) {
            QCOMPARE(page.fails().size(), 1);
            QCOMPARE(page.fails()[0][0].toInt(), failCase);
        } else {
            QCOMPARE(page.answers().size(), 1);
            QCOMPARE(page.answers()[0], answer);
        }
        QCOMPARE(boxes.size(), 0);
        // The window's update signal must stay silent here, as the result of a page's check goes
        // to the page alone.
        QCOMPARE(checked.size(), 0);
        QCOMPARE(hits(archiveName), 0);
        QCOMPARE(hits("update.cfg"), variant == "unset" ? 0 : 1);
    }

    void configurationRefused_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QStringList>("expected");
        const QStringList fail{"Download cfg file fail !!"};
        QTest::newRow("missing, manual") << "404" << true << fail;
        QTest::newRow("missing, automatic still says so") << "404" << false << fail;
        QTest::newRow("tampered") << "tampered" << true << fail;
        QTest::newRow("signature missing") << "unsigned" << true << fail;
        QTest::newRow("signed with another key") << "other key" << true << fail;
        QTest::newRow("over 64 KiB") << "oversize" << true << fail;
        QTest::newRow("server not set, manual") << "unset" << true << fail;
        // Nothing is shown in this row, but the failure signal is still expected, as in all the
        // others.
        QTest::newRow("server not set, automatic is quiet") << "unset" << false << QStringList();
    }

    void configurationRefused()
    {
        QFETCH(QString, variant);
        QFETCH(bool, manual);
        QFETCH(QStringList, expected);
        const QByteArray cfg = publish(newVersion, release());
        answer = QMessageBox::Yes;
        if (variant == "404")
            serve("update.cfg", "gone", 404);
        // Puts a digit in front of the size, so 500 would read 1500. The file stays well-formed,
        // and only the signature can tell the difference.
        if (variant == "tampered")
            serve("update.cfg", QByteArray(cfg).replace("FileSize=", "FileSize=1"));
        if (variant == "unsigned")
            serve("update.cfg.minisig", "gone", 404);
        if (variant == "other key")
            serve("update.cfg.minisig", sign(cfg, "other.key"));
        // The padding alone is 71680 bytes, above the limit of 65536. The large file gets a valid
        // signature, so its size is the one thing left to refuse.
        if (variant == "oversize") {
            const QByteArray big = cfg + "\n[Padding]\nText=" + QByteArray(70 * 1024, 'x') + "\n";
            serve("update.cfg", big);
            serve("update.cfg.minisig", sign(big));
        }
        if (variant == "unset")
            qputenv("CAMLINQ_UPDATE_SERVER", "");
        // Both spies are attached before the check, because the failure may be signalled during
        // the call itself when no server is set.
        QSignalSpy failed(window->updateManager(), &DownloadManager::prepareUpdateFail);
        QSignalSpy checked(window->updateManager(), &DownloadManager::versionUpdate);
        if (manual)
            window->checkSWUpdate();
        else
            window->startAutoUpdateCheck();
        // Without a server set, at once.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(failed.size(), 1);
        // Every failure to get an accepted configuration reports -4; a download that breaks off
        // reports -5, as checkDuringDownload shows.
        QCOMPARE(failed[0][0].toInt(), -4);
        QCOMPARE(checked.size(), 0);
        QCOMPARE(texts(), expected);
        for (const Box& box : boxes) {
            QCOMPARE(box.title, QString("Software Update"));
            QVERIFY(!box.hasParent);
        }
        QCOMPARE(hits(archiveName), 0);
    }

    void archiveRefused_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("expected");
        // Whether a file with the archive's name is still on disk afterwards. That is expected
        // where the server answered 404 for the archive or its signature, and not in the other
        // rows.
        QTest::addColumn<bool>("archiveKept");
        const QString notAuthentic = "The downloaded update failed its authenticity check and was deleted.";
        const QString unsafe = "The downloaded update contains unsafe files and was deleted.";
        const QString zipFail = "Download zip file fail !!";
        QTest::newRow("archive missing") << "404" << zipFail << true;
        QTest::newRow("tampered archive") << "tampered" << notAuthentic << false;
        QTest::newRow("signed with another key") << "other key" << notAuthentic << false;
        QTest::newRow("signature missing") << "unsigned" << zipFail << true;
        QTest::newRow("larger than announced") << "oversize" << zipFail << false;
        QTest::newRow("parent entry") << "../evil" << unsafe << false;
        QTest::newRow("absolute entry") << "/tmp/camlinq-evil" << unsafe << false;
        QTest::newRow("symbolic link entry") << "link" << unsafe << false;
    }

    // Nothing of a refused archive runs: no marker, no extraction, no quit.
    void archiveRefused()
    {
        QFETCH(QString, variant);
        QFETCH(QString, expected);
        QFETCH(bool, archiveKept);
        // In these rows the variant is itself the name of the extra entry. Their archives are
        // correctly signed, so they pass the download and are refused later, because of their
        // contents.
        const bool entry = variant.startsWith("..") || variant.startsWith('/') || variant == "link";
        const QByteArray good = release();
        const QByteArray archive = entry ? release(variant, variant == "link" ? "link" : "file") : good;
        publish(newVersion, archive);
        if (variant == "404")
            serve(archiveName.toUtf8(), "gone", 404);
        if (variant == "tampered") {
            // Changes one letter inside readme.txt, which can be found because the entry is stored
            // uncompressed. The length stays the same, so the size check passes and the signature
            // has to catch it.
            QByteArray changed = archive;
            const int at = changed.indexOf("release\n");
            changed[at] = 'R';
            serve(archiveName.toUtf8(), changed);
        }
        if (variant == "other key")
            serve((archiveName + ".minisig").toUtf8(), sign(archive, "other.key"));
        if (variant == "unsigned")
            serve((archiveName + ".minisig").toUtf8(), "gone", 404);
        if (variant == "oversize") {
            // Announces ten bytes fewer than the server sends. The configuration is signed again,
            // so the check accepts it and the download itself has to fail.
            const QByteArray cfg = config(newVersion, archive.size() - 10);
            serve("update.cfg", cfg);
            serve("update.cfg.minisig", sign(cfg));
        }
        answer = QMessageBox::Yes;
        QSignalSpy failed(window->updateManager(), &DownloadManager::prepareUpdateFail);
        QSignalSpy ready(window->updateManager(), &DownloadManager::ready4Update);
        window->checkSWUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.size() >= 2, 10000);
        QCOMPARE(boxes[0].text, QString("There is new software version 1.1.1011.0 can be download."));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].title, QString("Software Update"));
        QCOMPARE(boxes[1].text, expected);
        // A release with a bad entry is reported ready and not failed, since its signature is
        // valid. The other rows fail before that point.
        QCOMPARE(ready.size(), entry ? 1 : 0);
        QCOMPARE(failed.size(), entry ? 0 : 1);
        // An archive that was reported ready could still be installed after the 3 s delay, so
        // these rows wait longer before concluding that nothing ran.
        if (entry)
            QTest::qWait(3500); // past the install delay
        else
            QTest::qWait(200);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(quits, 0);
        QVERIFY(!QFile::exists(marker()));
        QVERIFY(!QFile::exists(data() + "tmpOTAUpdateFile"));
        // Where the absolute entry would land if it were extracted under its own name.
        QVERIFY(!QFile::exists("/tmp/camlinq-evil"));
        QCOMPARE(QFile::exists(data() + archiveName), archiveKept);
        // A signed release with unsafe entries is recorded, but its archive is gone.
        if (!entry)
            QVERIFY(!QSettings(data() + "update.cfg", QSettings::IniFormat).contains("OTA/Path"));
    }

    // Two requesters while update.cfg is on its way, in either order: one
    // fetch, and each hears back in its own way (the page its text, About or
    // the daily check its box).
    void overlappingChecks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QVariantList>("pageAnswer"); // {needUpdate, version} or {fail case}
        QTest::addColumn<QString>("box");
        const QString question = "There is new software version 1.1.1011.0 can be download.";
        const QVariantList newer{1, newVersion};
        const QVariantList same{0, QString()};
        const QVariantList cfgFail{6};
        QTest::newRow("About, then page: newer") << "about"
                                                 << "page"
                                                 << "newer" << newer << question;
        QTest::newRow("page, then About: newer") << "page"
                                                 << "about"
                                                 << "newer" << newer << question;
        QTest::newRow("About, then page: up to date") << "about"
                                                      << "page"
                                                      << "same" << same << "Software is up to date.";
        QTest::newRow("page, then About: up to date") << "page"
                                                      << "about"
                                                      << "same" << same << "Software is up to date.";
        QTest::newRow("About, then page: configuration missing")
            << "about"
            << "page"
            << "404" << cfgFail << "Download cfg file fail !!";
        QTest::newRow("page, then About: configuration missing")
            << "page"
            << "about"
            << "404" << cfgFail << "Download cfg file fail !!";
        QTest::newRow("page, then the daily check: newer") << "page"
                                                           << "daily"
                                                           << "newer" << newer << question;
    }

    void overlappingChecks()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, variant);
        QFETCH(QVariantList, pageAnswer);
        QFETCH(QString, box);
        publish(variant == "same" ? QString("1.1.1010.0") : newVersion, release());
        // The route is altered in place, after publish(), which would otherwise overwrite the
        // hold. Holding works for the 404 variant too, because the head is kept apart from the
        // body.
        Response& cfg = server.routes["/Camlinq/update.cfg"];
        if (variant == "404")
            cfg.status = 404;
        cfg.holdAt = 0; // the head only, until released
        PageAnswers page(window->webBridge());
        const auto ask = [this](const QString& who) {
            if (who == "page")
                window->webBridge()->handlePageText(checkVersion);
            else if (who == "about")
                window->aboutDialog()->btnCheckUpdate->click();
            else
                window->startAutoUpdateCheck();
        };
        ask(first);
        // The second request is made only once the first fetch has reached the server, so the two
        // are sure to overlap.
        QTRY_VERIFY_WITH_TIMEOUT(server.holding(), 10000);
        ask(second);
        QCOMPARE(window->updates()->state(), UpdateFlow::State::Checking);
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(page.spy.size() == 1 && boxes.size() == 1, 10000);
        QTest::qWait(300);
        QCOMPARE(hits("update.cfg"), 1);
        QCOMPARE(page.spy.size(), 1);
        // A single expected element stands for a failure case, two elements for a version answer,
        // and this picks the list to compare.
        QCOMPARE(pageAnswer.size() == 1 ? page.fails() : page.answers(), QList<QVariantList>{pageAnswer});
        QCOMPARE(texts(), QStringList{box});
        // The box for a failed configuration has no parent, so the parent is checked only for the
        // other variants.
        if (variant != "404") {
            const bool about = first == "about" || second == "about";
            QCOMPARE(boxes[0].parent.data(), about ? static_cast<QWidget*>(window->aboutDialog()) : window);
        }
        // The question is answered No, the default set by init(), so even the newer release is not
        // fetched.
        QCOMPARE(hits(archiveName), 0);
        QCOMPARE(window->updates()->state(), UpdateFlow::State::Idle);
    }

    // The page's CheckVersion over a web channel of a bridge and an update
    // flow alone, as main builds them, with no window anywhere: its answers
    // are the page's JSON texts, and nothing is shown.
    void pageCheckWithoutWindow_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("expected");
        // The expected replies are compared as plain text, so the order of the keys and the lack
        // of spaces count.
        const QString reply = R"({"cmd_type":"%1","payload":{"name":"%2","params":%3,"result":"Success"}})";
        QTest::newRow("newer") << "newer"
                               << reply.arg("Control", "CheckVersion",
                                            R"({"Status":"Is_need_update","Version":"1.1.1011.0"})");
        QTest::newRow("same") << "same"
                              << reply.arg("Control", "CheckVersion",
                                           R"({"Status":"Is_not_need_update","Version":""})");
        QTest::newRow("configuration missing")
            << "404" << reply.arg("Message", "ErrorMsg", R"({"Msg":"Download_cfg_Fail"})");
        QTest::newRow("server not set")
            << "unset" << reply.arg("Message", "ErrorMsg", R"({"Msg":"Download_cfg_Fail"})");
    }

    void pageCheckWithoutWindow()
    {
        QFETCH(QString, variant);
        QFETCH(QString, expected);
        publish(variant == "same" ? QString("1.1.1010.0") : newVersion, release());
        if (variant == "404")
            serve("update.cfg", "gone", 404);
        if (variant == "unset")
            qputenv("CAMLINQ_UPDATE_SERVER", UpdateSettings::defaultServerUrl);
        // Declared before the bridge that is given its address, so it is destroyed after it.
        UpdateFlow flow;
        // The window's bridge holds the fixed port: this one takes a free one.
        qputenv("CAMLINQ_WEB_PORT", "0");
        WebBridgeController bridge(&searchBackend, &flow);
        const bool listening = bridge.startServer();
        // The variable is cleared before the result is checked. A failed check returns from the
        // function at once and would otherwise leave the setting to the tests that follow.
        qunsetenv("CAMLINQ_WEB_PORT");
        QVERIFY(listening);
        WebChannelClient client("http://127.0.0.1:8000");
        // With port 0 the real port is known only after the server has started, so it is read from
        // the listener.
        QVERIFY(client.open(QUrl(QString("ws://127.0.0.1:%1").arg(bridge.bridgeListener()->serverPort()))));
        QSignalSpy checked(flow.downloadManager(), &DownloadManager::versionUpdate);
        client.call(checkVersion);
        QCOMPARE(client.nextText(10000), expected);
        // The client must get nothing more within 300 ms: one question, one reply.
        QCOMPARE(client.nextText(300), QString());
        QCOMPARE(checked.size(), 0);
        QCOMPARE(flow.state(), UpdateFlow::State::Idle);
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(hits(archiveName), 0);
    }

    // One download at a time: a check while the release is on its way asks the
    // server nothing, answers the page from that release, and the download goes
    // on; its failure still reaches the user.
    void checkDuringDownload_data()
    {
        QTest::addColumn<bool>("fromWeb");
        QTest::addColumn<bool>("breaksOff");
        QTest::newRow("page's check") << true << false;
        QTest::newRow("daily check") << false << false;
        QTest::newRow("page's check, then the download breaks off") << true << true;
    }

    void checkDuringDownload()
    {
        QFETCH(bool, fromWeb);
        QFETCH(bool, breaksOff);
        // The padding makes the archive larger than 60000 bytes, so holding it at 10000 stops the
        // transfer well inside the body.
        const QByteArray archive = release(QString(), QString(), 60000);
        QVERIFY(archive.size() > 60000);
        publish(newVersion, archive);
        server.routes["/Camlinq/" + archiveName.toUtf8()].holdAt = 10000;
        answer = QMessageBox::Yes;
        PageAnswers page(window->webBridge());
        QSignalSpy fails(window->updateManager(), &DownloadManager::prepareUpdateFail);
        window->checkSWUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(server.holding(), 10000);
        QVERIFY(window->updateManager()->isDownloading());
        // Taken after the manual check has fetched its configuration. An unchanged count later
        // proves that the second check did not ask the server.
        const int configHits = hits("update.cfg");

        if (fromWeb) {
            window->webBridge()->handlePageText(checkVersion);
            QTRY_COMPARE_WITH_TIMEOUT(page.answers().size(), 1, 3000);
            QCOMPARE(page.answers()[0], QVariantList({1, newVersion}));
        } else {
            window->startAutoUpdateCheck();
        }
        QTest::qWait(300);
        QCOMPARE(hits("update.cfg"), configHits);
        QCOMPARE(texts(), QStringList{"There is new software version 1.1.1011.0 can be download."});
        QVERIFY(window->updateManager()->isDownloading());

        if (breaksOff) {
            // 10000 bytes have arrived at this point, so the failure comes from a download already
            // under way and not from a refused request.
            server.cutHeld();
            QTRY_COMPARE_WITH_TIMEOUT(fails.size(), 1, 5000);
            QCOMPARE(fails[0][0].toInt(), -5);
            QCOMPARE(texts(), QStringList({"There is new software version 1.1.1011.0 can be download.",
                                           "Download zip file fail !!"}));
            // The page hears of the broken download as well, although its own question was
            // answered before.
            QCOMPARE(page.fails(), QList<QVariantList>{QVariantList{7}});
            QCOMPARE(quits, 0);
            return;
        }
        server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 15000);
        QCOMPARE(fails.size(), 0);
        QCOMPARE(hits(archiveName), 1);
        QVERIFY(QFile::exists(marker()));
        QCOMPARE(page.answers().size(), fromWeb ? 1 : 0);
    }

    // The page checks while the user still reads the download question: Yes
    // fetches exactly the release the box announced, and the page has its answer.
    void webCheckBeforeYes_data()
    {
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("page answered before Yes") << true;
        QTest::newRow("page's check still running at Yes") << false;
    }

    void webCheckBeforeYes()
    {
        QFETCH(bool, answeredFirst);
        publish(newVersion, release());
        answer = QMessageBox::Yes;
        PageAnswers page(window->webBridge());
        QSignalSpy fails(window->updateManager(), &DownloadManager::prepareUpdateFail);
        // Runs inside the hook, before the question gets its Yes, so the page's check starts while
        // the user is still being asked. The lambda refers to locals of this test, and init()
        // clears it before the next one.
        onBox = [&](const Box& box) {
            // The notice before closing also comes through here and must not start another check.
            if (!box.text.startsWith("There is new software version"))
                return;
            window->webBridge()->handlePageText(checkVersion);
            if (!answeredFirst)
                return;
            // The user reads on: a nested loop, as under a modal box.
            QEventLoop reading;
            // An upper limit: if no answer comes, the loop ends after 5 s and the comparison below
            // fails, where otherwise the test would hang.
            QTimer::singleShot(5000, &reading, &QEventLoop::quit);
            connect(window->webBridge()->pageProtocol(), &WebAnalytic::sendText, &reading, &QEventLoop::quit);
            reading.exec();
            QCOMPARE(page.answers().size(), 1);
        };
        window->checkSWUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 15000);
        QCOMPARE(texts(), QStringList({"There is new software version 1.1.1011.0 can be download.",
                                       "Camlinq closes now to install the new software version."}));
        QCOMPARE(fails.size(), 0);
        // The page's check in between must not cause a second download.
        QCOMPARE(hits(archiveName), 1);
        QVERIFY(QFile::exists(marker()));
        // In the row where the check was still running at Yes, the answer may arrive late, so it
        // is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(page.answers().size(), 1, 3000);
        QCOMPARE(page.answers()[0], QVariantList({1, newVersion}));
    }

    // A server that takes the request and then sends nothing: after the stall
    // time the usual failure answers, for the page as for the user.
    void stalledServer_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("fromWeb");
        QTest::addColumn<QStringList>("expected");
        // The failure case the page should receive; 0 means that the user made the check and the
        // page gets no failure.
        QTest::addColumn<int>("webFail");
        const QString question = "There is new software version 1.1.1011.0 can be download.";
        QTest::newRow("configuration, page's check") << "update.cfg" << true << QStringList() << 6;
        QTest::newRow("configuration signature, manual check")
            << "update.cfg.minisig" << false << QStringList{"Download cfg file fail !!"} << 0;
        QTest::newRow("archive, after its first bytes")
            << archiveName << false << QStringList({question, "Download zip file fail !!"}) << 0;
    }

    void stalledServer()
    {
        QFETCH(QString, route);
        QFETCH(bool, fromWeb);
        QFETCH(QStringList, expected);
        QFETCH(int, webFail);
        DownloadManager* manager = window->updateManager();
        // Confirms that init() restored the normal limit. It is then cut to 700 ms, so the test
        // need not sit through 30 s.
        QCOMPARE(manager->stallTimeout(), 30000);
        manager->setStallTimeout(700);
        publish(newVersion, release(QString(), QString(), 60000));
        Response& stalled = server.routes["/Camlinq/" + route.toUtf8()];
        if (route == archiveName)
            stalled.holdAt = 10000; // data first: only silence counts
        else
            stalled.silent = true;
        answer = QMessageBox::Yes;
        PageAnswers page(window->webBridge());
        QSignalSpy fails(manager, &DownloadManager::prepareUpdateFail);
        QElapsedTimer clock;
        clock.start();
        if (fromWeb)
            window->webBridge()->handlePageText(checkVersion);
        else
            window->checkSWUpdate();
        // The wait of 5 s lies between the shortened limit and the normal one, so a manager still
        // using 30 s would fail here.
        QTRY_COMPARE_WITH_TIMEOUT(fails.size(), 1, 5000);
        // The failure must not come early: the silence has to last the full stall time first.
        QVERIFY(clock.elapsed() >= 700);
        QTest::qWait(200);
        QCOMPARE(fails.size(), 1);
        QCOMPARE(texts(), expected);
        QCOMPARE(page.fails().size(), webFail ? 1 : 0);
        if (webFail)
            QCOMPARE(page.fails()[0][0].toInt(), webFail);
        QVERIFY(!manager->isDownloading());
        // Drops the archive's connection if it is still held, so init() has nothing to clean up.
        // In the silent rows nothing is held and the call has no effect.
        server.cutHeld();
    }
};

// The moc file is included after this because the class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_MAIN(TestUpdateLab)
#include "tst_update_lab.moc"
