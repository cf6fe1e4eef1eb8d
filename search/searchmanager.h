#pragma once

#include "host/netcardhardwareinfo.h"
#include "host/netcardinfo.h"
#include "host/portturn.h"
#include "search/discoverers.h"
#include "search/searchdiscoverer.h"
#include "search/searchinfo.h"
#include "search/searchkind.h"
#include "utility/ipcam_utility_pc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

class QUdpSocket;
class SearchSession;
class UtilitySearch;
class ViscaOipControl;
struct UtilitySearchCamInfo;

// Coordinates the discoverers selected by the search-type mask, merges what
// they found into one device list, lists the host adapters and carries the
// power-control flow. A process-wide singleton on the GUI thread; never released.
class SearchManager : public QObject
{
    Q_OBJECT

public:
    // Search-type mask bits (SearchKind).
    static constexpr int SearchUtility = SearchKind::Utility;
    static constexpr int SearchDocCam = SearchKind::DocCam;
    static constexpr int SearchBox = SearchKind::Box;

    // Acquires the discoverer of a registered bit after the utility search's
    // (which is always the program's own: it also sends the settings record);
    // null when the program carries none for that bit.
    using DiscovererFactory = std::function<SearchDiscoverer*(int searchTypeBit)>;

    // The call that creates the manager gives it its discoverers (the
    // built-in ones when empty); later calls share that manager.
    static SearchManager* acquireSearchManager(DiscovererFactory discoverers = {});

    int setSearchType(int mask);
    int getSearchType() const { return searchType; }
    int startSearch(QString ipAddress);
    searchInfoList querySearchList();

    // The program's one search session, shared by every backend on this manager.
    SearchSession* sessions();
    // A session's search: every sender's reply is collected, each caller
    // lists its own with currentSearchList(). `firstAddress` is only logged.
    void startSessionSearch(const QString& firstAddress);
    // Why the last session search cannot run (its port is held); empty when it runs.
    QString searchStartError() const { return startError; }
    // The merged list so far as a caller on `address` lists it (the /24
    // rule; empty: every sender). Closes nothing.
    searchInfoList currentSearchList(const QString& address);
    // Closes the search's sockets and ends the discoverers' searches.
    void endSearch();
    // The turn on UDP 8000 among this user's programs (see PortTurn).
    bool takeSearchTurn() { return searchTurn.take(); }
    void releaseSearchTurn() { searchTurn.release(); }
    bool isCameraExistAndUpdateIt(const searchInfo* candidate);

    // Host adapters.
    netCardInfoList queryNetCardList();
    QVector<netCardHardwareInfo> getNetCardHardwareInfoList();
    netCardInfoList filterIPv4List(QVector<netCardHardwareInfo> ports);

    void checkNetInterfaceChanged(bool enable);
    bool setCurNetInterface();
    void sendSetting(IPCam_Utility_PC settings);

    // Power control: the socket-level steps PowerOnFlow runs a request with.
    // Binds the VISCA sockets unless they are bound on today's addresses; 0 or -1.
    int checkViscaStatus();
    // One power inquiry / power-on command to the camera at `ip`, on the
    // sockets checkViscaStatus() bound; the answers come as viscaAnswer()
    // with the sequence number given in `seq`. 0, or -1 when nothing was sent.
    int inquirePowerStatus(const QString& ip, unsigned int* seq);
    int sendPowerOn(const QString& ip, unsigned int* seq);
    // Starts the Wake-on-LAN repeats for `mac` (":" or "-" separated), timer
    // driven; a MAC being woken joins its run. 0, or -2 (nothing sent) for
    // what is not a MAC. wakeOnLanSent() tells when its repeats are done.
    int controlWOL(QString mac);
    // Device rows from the discoverers' records.
    static searchInfoPtr rowFromDiscoveredDevice(const DiscoveredDevice& device, int searchType);

signals:
    void emitUtilitySettingFail(int failCase);
    void emitNetInterfaceChanged();
    // A VISCA answer (ViscaOipControl::Answer) from `ip` to message `seq`.
    void viscaAnswer(const QString& ip, unsigned int seq, int answer);
    // All Wake-on-LAN repeats for `mac` (lower case, ":" separated) have gone out.
    void wakeOnLanSent(const QString& mac);

public slots:
    void netInterfaceChanged();

private:
    explicit SearchManager(const DiscovererFactory& discoverers);
    ~SearchManager() override;

    void startDiscoverers(const QString& ipAddress);
    void mergeDiscovered(const DiscovererKind& kind, bool end);
    searchInfoList buildList(bool end);

    static SearchManager* instSearchManager;
    static int refCount;
    static QMutex dataMutex;

    netCardInfoList netCardList;
    int searchType = 0;
    UtilitySearch* utilitySearch = nullptr;
    // By mask bit, for every registered kind (null: none in this program).
    QHash<int, SearchDiscoverer*> discoverers;
    searchInfoList searchList;
    ViscaOipControl* viscaControl = nullptr;
    // The wake-up running for each MAC (lower case): a request for a MAC
    // being woken joins its run rather than starting another.
    QHash<QString, QObject*> wakeRuns;
    // One socket for every wake-up: their number costs no descriptors.
    QUdpSocket* wolSocket = nullptr;
    SearchSession* session = nullptr;
    QString startError;
    int sessionBits = 0; // the kinds searched since the session's sockets were opened
    PortTurn searchTurn{8000};
};
