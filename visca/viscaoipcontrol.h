#pragma once

#include "visca/visca_oip_hdr_s.h"
#include "visca/viscacmdhistorylist.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class Clock;
class NetworkInterfaceMonitor;
class QUdpSocket;

template <typename T> class RefCountedSingleton;

// VISCA over IP client: frames and numbers messages per camera, sends them to
// UDP 52381 and sorts the answers back to the message that caused them.
// A reference-counted singleton on the GUI thread.
class ViscaOipControl : public QObject
{
    Q_OBJECT

public:
    // The call that creates it gives the clock that bounds a flood's turn
    // (the machine's when null; it must outlive the control).
    static ViscaOipControl* acquireViscaOipControl(const Clock* clock = nullptr);
    static void release();

    // (Re)binds the sockets; despite its name it sends nothing. -1 when a bind failed.
    int startBroadcast(QString ip);
    // Binds the sockets on every current address unless they already are:
    // requests in flight keep the sockets their answers come back to.
    int ensureBound();

    int viscaOipCmdPack(QString payloadType, QString payloadLength, QString seqNum, QString viscaCmd,
                        QByteArray& packet);
    // Result of the last socket write; -1 when no socket is bound.
    int viscaOipCmdSend(QString ip, QByteArray packet);

    void ctrlCamerasCmdHistoryListGetCmdSeqForSend(QString ip, QString viscaCmd, unsigned char cmdType,
                                                   unsigned int* seq);
    void ctrlCamerasCmdHistoryListGetcmdType(QString ip, unsigned int seq, unsigned char* cmdType);
    void ctrlCamerasCmdHistoryListGetviscaCmd(QString ip, unsigned int seq, QString& viscaCmd);
    void ctrlCamerasCmdHistoryListSetCmdReplyStatus(QString ip, unsigned int seq);
    void ctrlCamerasCmdHistoryListClearAll();
    // A copy of the history, for diagnostics.
    QList<ViscaCmdHistoryList::Entry> ctrlCamerasCmdHistory();

    bool setCurNetInterface();
    void checkNetInterfaceChanged(bool enable);

    // Commands and inquiries: 0 when the packet was handed to viscaOipCmdSend,
    // -1 (nothing sent) for an argument out of range. `seq`, when given,
    // receives the message's sequence number, which its answers carry.
    int viscaOipControlCmdPowerSend(QString ip, int mode, unsigned int* seq = nullptr);
    int viscaOipControlCmdZoomSend(QString ip, int action, unsigned short position, unsigned char speed);
    int viscaOipControlCmdFocusSend(QString ip, int action, unsigned short position, unsigned char speed);
    int viscaOipControlCmdPresetSend(QString ip, int action, unsigned char preset);
    int viscaOipControlCmdPanTileDriveSend(QString ip, int direction, int panSpeed, int tiltSpeed);
    int viscaOipControlInquiryCmdPowerStatus(QString ip, unsigned int* seq = nullptr);
    int viscaOipControlInquiryCmdZoom(QString ip, int kind);
    int viscaOipControlInquiryCmdFocus(QString ip, int kind);

    // One received datagram, as the socket slot hands it on.
    void viscaOipCtrlHandleDatagram(const QByteArray& datagram, const QHostAddress& sender);
    int viscaOipCmdReplyParser(QString ip, char* payload, VISCA_OIP_HDR_S header);
    int viscaOipCmdControlCommandParser(QString ip, char* payload, VISCA_OIP_HDR_S header);

    QList<QHostAddress> currentInterfaceAddresses() const { return interfaceAddressList; }

    // What viscaOipControlAnswer reports about the message (camera, sequence number).
    enum Answer : int {
        AnswerError = -1,    // an error answer: the message failed, no state told
        AnswerPowerOn = 2,   // the power inquiry answered "on"
        AnswerStandby = 3,   // the power inquiry answered "standby"
        AnswerCompleted = 5, // a command was completed
    };

signals:
    // Every result of a message, with the camera and the sequence number it
    // answers, so a request can tell its own answers from others'.
    void viscaOipControlAnswer(QString strIp, unsigned int seq, int answer);
    void viscaOipControlInquiryCmdFocusModeReply(QString strIp, int mode);
    void viscaOipControlInquiryCmdFocusPositionReply(QString strIp, unsigned short position);
    void viscaOipControlInquiryCmdZoomPositionReply(QString strIp, unsigned short position);
    void viscaOipControlInquiryPowerStatusReply(QString strIp, int mode);
    void viscaCmdCompleted();
    void emitNetInterfaceChanged();

public slots:
    void viscaOipCtrlRecvFunc();
    void networkInterfaceChanged();
    void viscaOipCtrlSocketRestartFunc();

private:
    explicit ViscaOipControl(const Clock& clock);
    ~ViscaOipControl() override;
    // The last release deletes it.
    friend class RefCountedSingleton<ViscaOipControl>;

    int sendMessage(const QString& ip, const QByteArray& message, unsigned char cmdType,
                    unsigned int* seqOut = nullptr);
    void closeSockets();

    static ViscaOipControl* instViscaOipControl;
    static int refCount;
    static QMutex dataMutex;
    static QMutex socketMutex;
    static QMutex cmdHistoryMutex;

    const Clock& clock;
    NetworkInterfaceMonitor* pNetworkInterfaceMonitor = nullptr;
    QList<QHostAddress> interfaceAddressList;
    QList<QUdpSocket*> udpSocketList;
    // The addresses of the last startBroadcast("") that bound them all; empty otherwise.
    QList<QHostAddress> boundAddresses;
    ViscaCmdHistoryList ctrlCamerasCmdHistoryList;
    QTimer socketRestartTimer;
};
