#pragma once

#include "doccamupnpdata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class UuencodeMachine;

// Pulls a document camera's identity out of its device description by
// literal text search. Pure apart from the failure lines it writes.
class DocCamDescription
{
public:
    struct Config {
        const UuencodeMachine* uuencoder = nullptr;
        QStringList familyCodes;
        QString defaultDeviceName;
    };

    // The record for a camera of the family, else nothing. `host` is the
    // host of the description's URL; `body` the reply read up to its first zero.
    static std::optional<DocCamUpnpData> parse(const QString& body, const QString& host,
                                               const Config& config);

    // Field 0 of the model description: uuencoded UTF-16.
    static QString decodeDeviceName(const QString& field, const UuencodeMachine& uuencoder);
    // Six "-"-separated hexadecimal groups; false (bytes zeroed) on any other count.
    static bool parseMacGroups(const QString& field, unsigned char out[6], QString* joined);
    // Even-length hexadecimal text read as UTF-8; anything else as it is.
    static QString decodeHexText(const QString& field);
};
