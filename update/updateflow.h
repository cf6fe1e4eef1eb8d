#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

class DownloadManager;
class QNetworkAccessManager;
class UpdateInstaller;

// One software update from the question to the installation, for whoever
// asked: the About box's "Check update", the daily check and the page's
// CheckVersion. A check asked for while one is on its way joins it, so one
// configuration fetch answers every requester; whether the release is newer
// is decided here, once per check. It shows nothing: the window turns the
// answers for About and the daily check into boxes, the bridge the page's
// into its JSON text.
class UpdateFlow : public QObject
{
    Q_OBJECT
public:
    enum Requester {
        AboutCheck = 0x1, // the user, from the About box
        DailyCheck = 0x2, // the automatic check of the first show of a day
        PageCheck = 0x4,  // the web page's CheckVersion
    };
    Q_DECLARE_FLAGS(Requesters, Requester)
    static constexpr Requesters windowRequesters() { return Requesters(AboutCheck | DailyCheck); }

    enum class State {
        Idle,
        Checking,    // the configuration is on its way
        Downloading, // the release the user agreed to is on its way
        Installing,  // unpacked, its script about to run
    };
    Q_ENUM(State)

    // What a check found.
    struct Answer {
        bool announced = false;    // the server announces a release
        QString version;           // its version
        bool newer = false;        // newer than this program
        bool downloadable = false; // a window's check found its archive
        bool needDownload = false; // its archive is not on disk yet, complete and verified
        QString archiveName;
    };

    // `network` (not owned, outlives the flow): null for the download manager's own.
    explicit UpdateFlow(QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);

    void check(Requester who);
    // The user agreed to fetch the release the window's last check announced.
    // -1 when its file cannot be written (nothing happens then).
    int download();
    // Installs the release the window's last check announced, which is on disk.
    void install();

    State state() const { return current; }
    // The requesters the check on its way will answer.
    Requesters waiting() const { return waiters; }
    // The release the window's last check announced.
    const Answer& announcedRelease() const { return release; }
    DownloadManager* downloadManager() const { return manager; }
    UpdateInstaller* installer() const { return updateInstaller; }
    QString dataFolder() const;

signals:
    // A check ended; `who` are the requesters it answers. The page is answered
    // first: a box for the window may wait for the user.
    void checked(UpdateFlow::Requesters who, const UpdateFlow::Answer& answer);
    void checkFailed(UpdateFlow::Requesters who, int reason);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // The release is complete and verified; installing starts right after.
    void downloaded();
    // `told`: the page too when it asked about the release since the window's check.
    void downloadFailed(UpdateFlow::Requesters told, int reason);
    void stateChanged(UpdateFlow::State state);

private:
    void setState(State state);
    void checkEnded(bool announcedRelease, const QString& version);
    void failed(int reason);
    void downloadComplete();

    DownloadManager* manager;
    UpdateInstaller* updateInstaller;
    State current = State::Idle;
    Requesters waiters;
    // The window's part of the check on its way was read (versionUpdate came).
    bool windowRead = false;
    bool readNeedsDownload = false;
    bool pageAskedSinceWindowCheck = false;
    Answer release;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UpdateFlow::Requesters)
Q_DECLARE_METATYPE(UpdateFlow::Answer)
Q_DECLARE_METATYPE(UpdateFlow::Requesters)
