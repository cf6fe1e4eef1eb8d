#pragma once

#include <QString>
#include <QStringList>

// Where the local web bridge listens and which pages it serves.
namespace WebBridgeConfig
{

constexpr quint16 defaultPort = 15248;
constexpr const char* serverName = "QWebChannel Standalone Example Server";
constexpr const char* publishedObjectName = "core";

// 15248; the test environment variable CAMLINQ_WEB_PORT (0 = any free port)
// lets tests that run outside the network lab stay off the fixed port.
quint16 port();

// "setting.ini" in the data folder.
QString settingsPath();

// Origins allowed besides the loopback pages: the key "Web/AllowedOrigins"
// of the settings file, or the environment variable CAMLINQ_WEB_ORIGINS
// (comma- or blank-separated) when it is set.
QStringList allowedOrigins();

// The value used when the settings file names no origins.
QStringList defaultAllowedOrigins();

} // namespace WebBridgeConfig
