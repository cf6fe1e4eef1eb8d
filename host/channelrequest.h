#pragma once

#include <QByteArray>
#include <QString>

// One request on the command channel, the per-user local socket of the
// running Camlinq: a single line of text, answered by "ok\n" once taken.
//   "show"            a second start asks for the window (re-open)
//   "Show_Normal_UI"  camlinq-cli show
//   "Close_Program"   camlinq-cli quit
//   "open <url>"      a second start hands over a URL of the scheme (UTF-8)
struct ChannelRequest {
    enum Kind { Invalid, Reopen, ShowNormalUi, CloseProgram, OpenUrl };

    Kind kind = Invalid;
    QString url; // OpenUrl only

    // The longest line either side sends or accepts, newline included.
    static const int kMaxLine = 8192;
    static const char* reply() { return "ok\n"; }

    // The line for this request, newline included; empty for an Invalid one
    // or one that would not fit a line.
    QByteArray encode() const;
    // One line without its newline (a trailing CR is allowed).
    static ChannelRequest parse(const QByteArray& line);

    enum Framing { Incomplete, Complete, TooLong };
    // Takes the first line out of `buffer` into `line` (without the newline).
    static Framing takeLine(QByteArray& buffer, QByteArray* line);

    bool operator==(const ChannelRequest& other) const { return kind == other.kind && url == other.url; }
};
