/*
 * Converts requests to and from a line of text. A receiver collects bytes until takeLine reports
 * Complete, then gives the line to parse, which undoes the escaping done by encode.
 */
#include "host/channelrequest.h"

namespace
{
const QByteArray kReopen = "show";
const QByteArray kShowNormalUi = "Show_Normal_UI";
const QByteArray kCloseProgram = "Close_Program";
const QByteArray kOpen = "open ";
} // namespace

QByteArray ChannelRequest::encode() const
{
    QByteArray line;
    switch (kind) {
    case Reopen:
        line = kReopen;
        break;
    case ShowNormalUi:
        line = kShowNormalUi;
        break;
    case CloseProgram:
        line = kCloseProgram;
        break;
    case OpenUrl: {
        if (url.isEmpty() || url.contains(QChar('\0')))
            return QByteArray();
        // Line breaks inside the URL would end the line: percent-encode them,
        // as a URL carries them anyway.
        QByteArray text = url.toUtf8();
        // '%' must go first, or the signs added for line breaks would be escaped again. The text
        // "%0A" becomes "%250A", a real line feed "%0A".
        text.replace('%', "%25").replace('\n', "%0A").replace('\r', "%0D");
        line = kOpen + text;
        break;
    }
    case Invalid:
        return QByteArray();
    }
    line += '\n';
    return line.size() > kMaxLine ? QByteArray() : line;
}

ChannelRequest ChannelRequest::parse(const QByteArray& raw)
{
    QByteArray line = raw;
    if (line.endsWith('\r'))
        line.chop(1);
    ChannelRequest request;
    if (line == kReopen)
        request.kind = Reopen;
    else if (line == kShowNormalUi)
        request.kind = ShowNormalUi;
    else if (line == kCloseProgram)
        request.kind = CloseProgram;
    else if (line.startsWith(kOpen) && line.size() > kOpen.size() && !line.contains('\0')) {
        QByteArray text = line.mid(kOpen.size());
        // The reverse order of encode: with "%25" first, "%250A" would end up as a line feed
        // instead of the text "%0A".
        text.replace("%0A", "\n").replace("%0D", "\r").replace("%25", "%");
        request.kind = OpenUrl;
        request.url = QString::fromUtf8(text);
    }
    return request;
}

ChannelRequest::Framing ChannelRequest::takeLine(QByteArray& buffer, QByteArray* line)
{
    const int end = buffer.indexOf('\n');
    // Without a newline, kMaxLine bytes can no longer become a line that fits, since the newline
    // counts too. The buffer stays untouched unless the result is Complete.
    if (end < 0)
        return buffer.size() >= kMaxLine ? TooLong : Incomplete;
    if (end + 1 > kMaxLine)
        return TooLong;
    *line = buffer.left(end);
    buffer.remove(0, end + 1);
    return Complete;
}
