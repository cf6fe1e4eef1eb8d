#pragma once

#include <QString>

// One downloadable item of the server's configuration.
struct UpdateInfo {
    enum State { NeedDownload = 0, Selected = 4, Ready = 8 };

    QString name;
    QString version;
    QString releaseDate;
    QString fileName;
    QString url;
    qint64 fileSize = 0;
    qint32 state = NeedDownload;
};
