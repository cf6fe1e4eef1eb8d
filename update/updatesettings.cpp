#include "updatesettings.h"

#include "log/settingsfile.h"
#include "update/filestamp.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <cstring>

const char* const UpdateSettings::defaultServerUrl = "http://download.orlu.invalid/Camlinq/";
const char* const UpdateSettings::defaultPublicKey =
    "RWRXNltlGfaCaxSTL5gEQo1PuRiN/23bbjB1ayN+6QuTxeHHmNjhVFMJ";

namespace
{
// The data folder and the settings file in it, read once (and again only
// when Qt's test mode is switched): every check of the page asks for them.
struct Folders {
    bool known = false;
    bool testMode = false;
    QString data;
    QString settings;
    QByteArray encodedSettings;
};

Folders folders()
{
    static QMutex mutex;
    static Folders cached;
    const bool testMode = QStandardPaths::isTestModeEnabled();
    QMutexLocker lock(&mutex);
    if (!cached.known || cached.testMode != testMode) {
        cached.data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/";
        cached.settings = cached.data + "setting.ini";
        cached.encodedSettings = QFile::encodeName(cached.settings);
        cached.testMode = testMode;
        cached.known = true;
    }
    return cached;
}
} // namespace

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
    const Folders where = folders();
    const QString& path = where.settings;
    const FileStamp stamp = FileStamp::ofEncoded(where.encodedSettings);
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

// An environment variable's text, made again only when its bytes change: a
// check reads it for every request of the page.
class EnvironmentValue
{
public:
    explicit EnvironmentValue(const char* name) : name(name) {}
    QString value()
    {
        QMutexLocker lock(&mutex);
        const char* raw = std::getenv(name);
        if (!raw) {
            set = false;
            text.clear();
        } else if (!set || std::strcmp(raw, bytes.constData()) != 0) {
            set = true;
            bytes = QByteArray(raw);
            text = QString::fromLocal8Bit(bytes);
        }
        return text;
    }

private:
    const char* name;
    QMutex mutex;
    bool set = false;
    QByteArray bytes;
    QString text;
};

QString setting(EnvironmentValue& environment, QString FileValues::*field)
{
    const QString fromEnvironment = environment.value();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return fileValue(field);
}
} // namespace

QString UpdateSettings::dataFolder()
{
    return folders().data;
}

QString UpdateSettings::settingsFile()
{
    return folders().settings;
}

QString UpdateSettings::serverUrl()
{
    static EnvironmentValue environment("CAMLINQ_UPDATE_SERVER");
    QString url = setting(environment, &FileValues::serverUrl);
    if (!url.isEmpty() && !url.endsWith('/'))
        url += '/';
    return url;
}

QString UpdateSettings::publicKey()
{
    static EnvironmentValue environment("CAMLINQ_UPDATE_PUBKEY");
    return setting(environment, &FileValues::publicKey);
}

bool UpdateSettings::isServerSet(const QString& url)
{
    // The answer for the last URL asked: it is nearly always the same one.
    static QMutex mutex;
    // Needed because an empty URL would equal the initial lastUrl before anything was judged.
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
    // The dot belongs to the suffix, so a host such as "notinvalid" passes, while the default
    // server's host does not.
    return !host.isEmpty() && host != "invalid" && !host.endsWith(".invalid");
}
