#pragma once

#include "search/searchinfo.h"
#include "utility/ipcam_utility_pc.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class SearchBackend;
class SearchSubscription;

// One settings write as the window and camlinq-cli run it: the record goes
// out, then for 5 s (50 ticks of 100 ms, the progress rising by 2 each) a
// refusal is awaited; a camera that refuses the user ID or password is
// "Unauthorized". Optionally a search afterwards looks the camera up again
// by its MAC, wherever it now answers in the list. Both run in the search
// session: the refusal window holds its sockets open (a list read meanwhile
// closes nothing), the check search joins a search that runs.
class SettingsWriteFlow : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTickMs = 100;
    static constexpr int progressStep = 2;

    // What a write asks of the camera, as the record carries it, to compare
    // the camera's answer with.
    struct Asked {
        QString mac;
        bool dhcp = false;
        QString ip, mask, gateway, dns1, dns2;
        QString name;         // as the record carries it (Latin-1, cut to the field)
        QByteArray nameBytes; // the record's name bytes (a kept name goes back as the camera reported it)
    };
    static Asked askedOf(const IPCam_Utility_PC::Settings& form, const IPCam_Utility_PC& record);
    // The camera answers with what was asked: DHCP, or the static addresses; and the name.
    static bool answersAsAsked(const searchInfo& now, const Asked& asked);

    // `backend` (not owned, outlives the flow): null for the search manager's.
    // `tickMs`: the progress tick, counted by the search session.
    explicit SettingsWriteFlow(SearchBackend* backend, QObject* parent = nullptr, int tickMs = defaultTickMs);
    // Leaves the search session: its other callers run on.
    ~SettingsWriteFlow() override;

    // Sends the record and starts the check; a check already running starts over.
    void start(const IPCam_Utility_PC& record);
    // Ends the check without a result.
    void abort();
    bool isRunning() const { return running; }
    int progress() const { return progressValue; }

    // After written(): one search on `ipAddress` (empty: every sender) for
    // `seconds`, then checked() with the row of `mac`, or null when it did not answer.
    void startCheckSearch(const QString& ipAddress, double seconds, const QString& mac);
    // The same for the camera of `asked`, then verified() with its row and
    // whether it answers with what was asked.
    void startCheck(const QString& ipAddress, double seconds, const Asked& asked);

signals:
    // Every tick of the check, 2 to 100.
    void progressChanged(int value);
    // The camera refused the user ID or password within the check.
    void refused();
    // The check time passed without a refusal.
    void written();
    // The check search, 0 to 100 percent of its time.
    void searchProgress(int percent);
    void checked(searchInfoPtr now);
    // After startCheck(): the camera's row (null: it did not answer) and
    // whether it answers with what was asked.
    void verified(searchInfoPtr now, bool asAsked);
    // The check search could not run (before checked() with null): why, in words.
    void searchFailed(const QString& reason);

private:
    void holdProgress(int percent);
    void drop(QPointer<SearchSubscription>& subscription);

    SearchBackend* backend;
    int tickMs;
    QPointer<SearchSubscription> refusalWindow;
    QPointer<SearchSubscription> checkSearch;
    QString checkMac;
    std::optional<Asked> checkAsked;
    int progressValue = 0;
    // The last fail case the backend reported since start(); 1 is a refusal.
    int failCase = 0;
    bool running = false;
};
