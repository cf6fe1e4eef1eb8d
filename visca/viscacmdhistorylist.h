#pragma once

#include <QList>
#include <QString>

// The last message sent to each camera, so that a reply, which carries only
// a sequence number, can be matched to what it answers. Not locked: the
// owner serialises access.
class ViscaCmdHistoryList
{
public:
    struct Entry {
        QString cameraIp;            // key, compared case-sensitively
        QString viscaCmd;            // lower-case hex text of the last message
        unsigned char cmdType = 0;   // 1 command, 9 inquiry
        unsigned int cmdSeq = 0;     // sequence number of the last message
        bool cmdReplyStatus = false; // an answer to the last message was seen
        bool resultReported = false; // its completion or error was passed on
    };

    // Numbers a new message to ip (0 for the first, then +1, wrapping) and
    // remembers it as the camera's last message.
    unsigned int getCmdSeqForSend(const QString& ip, const QString& viscaCmd, unsigned char cmdType);

    // Lookups by (ip, seq); false and nothing changed when no entry matches.
    bool getCmdType(const QString& ip, unsigned int seq, unsigned char* cmdType) const;
    bool getViscaCmd(const QString& ip, unsigned int seq, QString& viscaCmd) const;
    bool setCmdReplyStatus(const QString& ip, unsigned int seq);
    // Claims the result of (ip, seq) for reporting: true the first time only.
    // A message goes out once per bound socket and the camera answers each copy.
    bool claimResult(const QString& ip, unsigned int seq);

    void clear() { entries.clear(); }

    QList<Entry> entries;

private:
    int indexOf(const QString& ip, unsigned int seq) const;
};
