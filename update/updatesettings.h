#pragma once

#include <QString>

// Where the updater looks: the server's base URL and the public key releases
// are signed with. Both are settings with compiled-in defaults; the file is
// the data folder's "setting.ini" (group "Update"), and the environment
// variables CAMLINQ_UPDATE_SERVER and CAMLINQ_UPDATE_PUBKEY override it.
class UpdateSettings
{
public:
    // No real host: an installation only updates once its server is set.
    static const char* const defaultServerUrl;
    // The maker's release key (minisign public key, base64 line).
    static const char* const defaultPublicKey;

    // The data folder, "<generic data location>/Camlinq/".
    static QString dataFolder();
    static QString settingsFile();

    static QString serverUrl();
    static QString publicKey();

    // A base URL that can be asked at all: http(s), with a host outside the
    // reserved ".invalid" domain.
    static bool isServerSet(const QString& url);

private:
    static bool parsedServerSet(const QString& url);
};
