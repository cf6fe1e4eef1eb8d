#pragma once

#include "visca/viscaoipbrcseriescamerasinfo.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class NetworkInterfaceMonitor;
class QUdpSocket;

template <typename T> class RefCountedSingleton;

// Finds cameras by the VISCA network-setting enquiry: "ENQ:network" broadcast
// on UDP 52380 from every host address every 5 s, one record per answering
// camera. A reference-counted singleton on the GUI thread.
class ViscaOipBroadcast : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 EnquiryPort = 52380;
    static constexpr int EnquiryIntervalMs = 5000;
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char Terminator = char(0xFF);
    static const char EnquiryText[];    // "ENQ:network"
    static const char MacKey[];         // "MAC:"
    static const char ModelKey[];       // "MODEL:"
    static const char SoftVersionKey[]; // "SOFTVERSION:"
    static const char IpAdrKey[];       // "IPADR:"
    static const char MaskKey[];        // "MASK:"
    static const char GatewayKey[];     // "GATEWAY:"
    static const char NameKey[];        // "NAME:"
    static const char WriteKey[];       // "WRITE:"

    static ViscaOipBroadcast* acquireViscaOipBroadcast();
    static void release();

    // Copies the found cameras into list; false (list untouched) when there are none.
    bool getViscaOipBrcSeriesCameraList(QList<ViscaOipBrcSeriesCamerasInfo>& list);
    // Removes the first record of the same camera (MAC and model, any letter case).
    bool isCameraExistAndRemoveIt(ViscaOipBrcSeriesCamerasInfo info);

    void beginBroadcast();
    void stopBroadcast();
    // Sends the enquiry at once, while the periodic enquiry runs.
    void triggerBroadcast();
    QTimer* getViscaTimer();

    // One received datagram: an answer replaces the camera's older record.
    void handleDatagram(const QByteArray& datagram);

    // Pure helpers.
    static QByteArray buildEnquiryPacket();
    // Framed by STX/ETX and not an enquiry (our own coming back).
    static bool isAnswer(const QByteArray& datagram);
    // The answer's fields; false when it names neither a MAC nor a model.
    static bool parseAnswer(const QByteArray& datagram, ViscaOipBrcSeriesCamerasInfo& out);
    // value = bytes between key and the next 0xFF, as UTF-8 up to a NUL; unchanged without both.
    static void brcMsgParser(QByteArray message, QByteArray key, QString& value);

    QByteArray enquiryPacketData() const { return enquiryPacket; }
    int socketCount() const { return udpSocketList.size(); }

public slots:
    void viscaOipBrcSendFunc();
    void viscaOipBrcRecvFunc();
    void networkInterfaceChanged();

private:
    ViscaOipBroadcast();
    ~ViscaOipBroadcast() override;
    // The last release deletes it.
    friend class RefCountedSingleton<ViscaOipBroadcast>;

    void bindSockets();
    void closeSockets();
    void clearCameras();

    static ViscaOipBroadcast* instViscaOipBroadcast;
    static int refCount;
    static QMutex dataMutex;

    NetworkInterfaceMonitor* pNetworkInterfaceMonitor = nullptr;
    QList<QHostAddress> interfaceAddressList;
    QList<QUdpSocket*> udpSocketList;
    QList<ViscaOipBrcSeriesCamerasInfo*> camerasInfoList;
    QByteArray enquiryPacket;
    QTimer viscaBrcTimer;
};
