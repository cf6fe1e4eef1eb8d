#include "singleinstance.h"

#include "host/channelclient.h"
#include "host/channelrequest.h"
#include "host/runtimefolder.h"

#include <QCoreApplication>

namespace
{
const char* const kRestartedFrom = "CAMLINQ_RESTARTED_FROM";

// True once in a copy started by the crash handler; programs this copy
// starts later are no restarts.
bool takeRestartMark()
{
    const bool restarted = qEnvironmentVariableIsSet(kRestartedFrom);
    qunsetenv(kRestartedFrom);
    return restarted;
}
} // namespace

QString SingleInstance::lockPath(QString* error)
{
    const QString folder = RuntimeFolder::path(error);
    return folder.isEmpty() ? QString() : folder + "/camlinq.lock";
}

SingleInstance::Decision SingleInstance::start(const QString& url, bool hide, QString* error)
{
    const QString path = lockPath(error);
    if (path.isEmpty())
        return RunUnlocked;
    // The crashed copy still holds the lock while it starts us, and it ends
    // right after: wait for it rather than hand it our start.
    const int firstWait = takeRestartMark() ? kRestartMs : 0;
    switch (lock.tryLock(path, firstWait, error)) {
    case InstanceLock::Locked:
        return Run;
    case InstanceLock::Failed:
        return RunUnlocked;
    case InstanceLock::Held:
        break;
    }
    // A start that asks to stay hidden only finds the copy there.
    if (url.isEmpty() && hide)
        return HandedOver;
    const ChannelRequest request = url.isEmpty() ? ChannelRequest{ChannelRequest::Reopen, {}}
                                                 : ChannelRequest{ChannelRequest::OpenUrl, url};
    if (ChannelClient::send(request.encode(), kHandOverMs, error) == ChannelClient::Taken)
        return HandedOver;
    // The holder does not answer: it is ending (a quit, a crash) or hangs.
    // One that ends lets go of the lock, and this start runs in its place.
    switch (lock.tryLock(path, kTakeOverMs, error)) {
    case InstanceLock::Locked:
        return Run;
    case InstanceLock::Failed:
        return RunUnlocked;
    case InstanceLock::Held:
        break;
    }
    *error = "the running copy did not answer";
    return NoAnswer;
}

QProcessEnvironment restartEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRestartedFrom, QString::number(QCoreApplication::applicationPid()));
    return env;
}
