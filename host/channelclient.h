#pragma once

#include <QByteArray>
#include <QString>

// The sending side of the command channel (see ChannelRequest): used by a
// second start of the app and by camlinq-cli.
namespace ChannelClient
{

// The channel's socket in this user's runtime folder; empty, with `error`
// set, when there is no safe runtime folder.
QString socketPath(QString* error);

enum Result {
    Taken,    // the running copy answered "ok"
    NoAnswer, // nobody took it within the time (no copy, or one that ends)
    Unusable, // no safe runtime folder, or a request that cannot be sent
    // Delivered to a copy's socket, which neither answered nor closed in time:
    // a stopped (SIGSTOP) or busy copy reads it once it runs on.
    Unconfirmed
};

// Sends one encoded request line and waits for the answer, at most
// `timeoutMs` in all. A copy that is still starting is waited for: the
// connection is retried until the time is up. `error` says why when not Taken.
Result send(const QByteArray& request, int timeoutMs, QString* error);

} // namespace ChannelClient
