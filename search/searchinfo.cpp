/*
 * Prepares device records for display, sorting and writing back. Control characters are replaced
 * by visible symbols in a copy, the predicates order rows by one text field, and the name bytes
 * for a settings write fall back to UTF-8 when the original bytes are unknown.
 */
#include "searchinfo.h"

QString shownText(const QString& text)
{
    // Work on a copy; each character is replaced by exactly one, so the length stays the same. An
    // escape, 0x1b, becomes U+241B. What reaches the last test are the controls U+0080 to U+009F.
    // Bidirectional overrides are format characters, not controls, and pass unchanged.
    QString shown = text;
    for (QChar& c : shown) {
        const ushort u = c.unicode();
        if (u < 0x20)
            c = QChar(0x2400 + u); // the control pictures: U+2409 for a tab
        else if (u == 0x7f)
            c = QChar(0x2421);
        else if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

bool compareModelUp(const searchInfo* a, const searchInfo* b)
{
    return a->model < b->model;
}
// The Down predicates swap the operands instead of negating Up: equal rows must give false both
// ways, or the order is not a valid one for sorting.
bool compareModelDown(const searchInfo* a, const searchInfo* b)
{
    return b->model < a->model;
}
bool compareNameUp(const searchInfo* a, const searchInfo* b)
{
    return a->name < b->name;
}
bool compareNameDown(const searchInfo* a, const searchInfo* b)
{
    return b->name < a->name;
}
bool compareVersionUp(const searchInfo* a, const searchInfo* b)
{
    return a->fwVersion < b->fwVersion;
}
bool compareVersionDown(const searchInfo* a, const searchInfo* b)
{
    return b->fwVersion < a->fwVersion;
}
bool compareIpv4Up(const searchInfo* a, const searchInfo* b)
{
    return a->ip < b->ip;
}
bool compareIpv4Down(const searchInfo* a, const searchInfo* b)
{
    return b->ip < a->ip;
}
bool compareMacUp(const searchInfo* a, const searchInfo* b)
{
    return a->mac < b->mac;
}
bool compareMacDown(const searchInfo* a, const searchInfo* b)
{
    return b->mac < a->mac;
}
bool compareIpv6Up(const searchInfo* a, const searchInfo* b)
{
    return a->ipv6 < b->ipv6;
}
bool compareIpv6Down(const searchInfo* a, const searchInfo* b)
{
    return b->ipv6 < a->ipv6;
}

QByteArray reportedNameBytes(const searchInfo& device)
{
    return device.nameBytes.isEmpty() ? device.name.toUtf8() : device.nameBytes;
}
