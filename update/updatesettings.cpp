#include "updatesettings.h"

#include "log/settingsfile.h"
#include "update/filestamp.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

const char* const UpdateSettings::defaultServerUrl = "http://download.orlu.invalid/Camlinq/";
const char* const UpdateSettings::defaultPublicKey =
    "RWRXNltlGfaCaxSTL5gEQo1PuRiN/23bbjB1ayN+6QuTxeHHmNjhVFMJ";

namespace
{
// The file's values, read again only when the file changed: a web page may
// ask for a version check many times a second.
struct FileValues {
    QString path;
    FileStamp stamp;
    bool read = false;
    QString serverUrl;
    QString publicKey;
};

QString fileValue(QString FileValues::*field)
{
    static QMutex mutex;
    static FileValues cached;
    const QString path = UpdateSettings::settingsFile();
    const FileStamp stamp = FileStamp::of(path);
    QMutexLocker lock(&mutex);
    if (!cached.read || cached.path != path || !(cached.stamp == stamp)) {
        cached.serverUrl = QString::fromLatin1(UpdateSettings::defaultServerUrl);
        cached.publicKey = QString::fromLatin1(UpdateSettings::defaultPublicKey);
        // A file that is no regular file of ours is not read: the defaults hold.
        if (SettingsFile::readable(path)) {
            QSettings ini(path, QSettings::IniFormat);
            cached.serverUrl = ini.value("Update/ServerUrl", cached.serverUrl).toString().trimmed();
            cached.publicKey = ini.value("Update/PublicKey", cached.publicKey).toString().trimmed();
        }
        cached.path = path;
        cached.stamp = stamp;
        cached.read = true;
    }
    return cached.*field;
}

QString setting(const char* environment, QString FileValues::*field)
{
    const QString fromEnvironment = qEnvironmentVariable(environment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return fileValue(field);
}
} // namespace

QString UpdateSettings::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/";
}

QString UpdateSettings::settingsFile()
{
    return dataFolder() + "setting.ini";
}

QString UpdateSettings::serverUrl()
{
    QString url = setting("CAMLINQ_UPDATE_SERVER", &FileValues::serverUrl);
    if (!url.isEmpty() && !url.endsWith('/'))
        url += '/';
    return url;
}

QString UpdateSettings::publicKey()
{
    return setting("CAMLINQ_UPDATE_PUBKEY", &FileValues::publicKey);
}

bool UpdateSettings::isServerSet(const QString& url)
{
    // The answer for the last URL asked: it is nearly always the same one.
    static QMutex mutex;
    static bool asked = false;
    static QString lastUrl;
    static bool lastAnswer = false;
    QMutexLocker lock(&mutex);
    if (asked && url == lastUrl)
        return lastAnswer;
    asked = true;
    lastUrl = url;
    lastAnswer = parsedServerSet(url);
    return lastAnswer;
}

bool UpdateSettings::parsedServerSet(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https"))
        return false;
    const QString host = parsed.host().toLower();
    return !host.isEmpty() && host != "invalid" && !host.endsWith(".invalid");
}
