/*
 * Remembers one message per camera address and matches replies to it by sequence number. Sending
 * overwrites the camera's entry and clears its two flags, so a late reply to an older message
 * finds no match. Lookups and flag changes go through indexOf and fail without changing anything
 * when it finds nothing.
 */
#include "visca/viscacmdhistorylist.h"

unsigned int ViscaCmdHistoryList::getCmdSeqForSend(const QString& ip, const QString& viscaCmd,
                                                   unsigned char cmdType)
{
    for (Entry& entry : entries) {
        if (entry.cameraIp == ip) {
            ++entry.cmdSeq; // unsigned: wraps to 0 after 0xffffffff
            entry.viscaCmd = viscaCmd;
            entry.cmdType = cmdType;
            entry.cmdReplyStatus = false;
            entry.resultReported = false;
            return entry.cmdSeq;
        }
    }
    // An unknown camera starts with the entry's default number 0, so its first three messages are
    // numbered 0, 1 and 2.
    Entry entry;
    entry.cameraIp = ip;
    entry.viscaCmd = viscaCmd;
    entry.cmdType = cmdType;
    entries.append(entry);
    return 0;
}

int ViscaCmdHistoryList::indexOf(const QString& ip, unsigned int seq) const
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).cameraIp == ip && entries.at(i).cmdSeq == seq)
            return i;
    }
    return -1;
}

bool ViscaCmdHistoryList::getCmdType(const QString& ip, unsigned int seq, unsigned char* cmdType) const
{
    const int i = indexOf(ip, seq);
    if (i < 0 || !cmdType)
        return false;
    *cmdType = entries.at(i).cmdType;
    return true;
}

bool ViscaCmdHistoryList::getViscaCmd(const QString& ip, unsigned int seq, QString& viscaCmd) const
{
    const int i = indexOf(ip, seq);
    if (i < 0)
        return false;
    viscaCmd = entries.at(i).viscaCmd;
    return true;
}

bool ViscaCmdHistoryList::setCmdReplyStatus(const QString& ip, unsigned int seq)
{
    const int i = indexOf(ip, seq);
    if (i < 0)
        return false;
    entries[i].cmdReplyStatus = true;
    return true;
}

bool ViscaCmdHistoryList::claimResult(const QString& ip, unsigned int seq)
{
    const int i = indexOf(ip, seq);
    // The flag stays set until the next message to this camera, so further answers to the same
    // number return false.
    if (i < 0 || entries.at(i).resultReported)
        return false;
    entries[i].resultReported = true;
    return true;
}
