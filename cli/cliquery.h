#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

class SearchGraph;

struct UtilitySearchCamInfo;
struct ViscaOipBrcSeriesCamerasInfo;

// camlinq-cli query (a camera's web pages) and enquire (the VISCA network-setting enquiry).
namespace CliQuery
{

// Both return the tool's exit code: 0 success, 1 failed, 2 bad usage.
int runQuery(const QStringList& args, SearchGraph& graph, const std::function<QString()>& readPassword);
int runEnquire(const QStringList& args, SearchGraph& graph);

// Outputs, kept apart from the network for the tests.
QByteArray webCamerasTable(const QList<UtilitySearchCamInfo>& cameras, int cameraType);
QByteArray webCamerasJson(const QList<UtilitySearchCamInfo>& cameras, int cameraType);
QByteArray enquiryTable(const QList<ViscaOipBrcSeriesCamerasInfo>& cameras);
QByteArray enquiryJson(const QList<ViscaOipBrcSeriesCamerasInfo>& cameras);

} // namespace CliQuery
