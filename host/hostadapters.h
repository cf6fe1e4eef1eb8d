#pragma once

#include "host/netcardhardwareinfo.h"
#include "host/netcardinfo.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The host's adapters: hardware-port names from the hardware-port tool joined
// with the IPv4 addresses Qt reports.
class HostAdapters
{
public:
    // Runs program with args to its end and fills stdoutData. Returns false
    // when it could not be started, crashed or the wait failed.
    using ProcessRunner =
        std::function<bool(const QString& program, const QStringList& args, QByteArray& stdoutData)>;

    // The parts of a network interface the adapter list needs.
    struct Interface {
        QString humanReadableName;
        bool isLoopback = false;
        QList<QHostAddress> addresses;
        // The netmask of each address, in the same order; shorter when unknown.
        QList<QHostAddress> netmasks;
    };

    static const char* const HardwarePortsArgument; // "-listallhardwareports"
    static const char* const HardwarePortsProgram;  // "camlinq-hwports"

    // The hardware-port tool: beside the application (build tree), else in the
    // installed libexec folder relative to it.
    static QString hardwarePortTool();

    // The "Hardware Port:" / "Device:" / "Ethernet Address:" blocks of the tool's output.
    static QVector<netCardHardwareInfo> parseHardwarePorts(const QString& text);

    // Starts the hardware-port tool without waiting for it, so that it runs
    // while the program starts up; the next getNetCardHardwareInfoList()
    // takes its output instead of running the tool again.
    static void startHardwarePortQuery();

    static QVector<netCardHardwareInfo> getNetCardHardwareInfoList();
    static QVector<netCardHardwareInfo> getNetCardHardwareInfoList(const QString& program,
                                                                   const QStringList& args,
                                                                   const ProcessRunner& runner = runProcess);

    static QList<Interface> systemInterfaces();
    static netCardInfoList filterIPv4List(const QVector<netCardHardwareInfo>& ports);
    static netCardInfoList filterIPv4List(const QVector<netCardHardwareInfo>& ports,
                                          const QList<Interface>& interfaces);

    static bool runProcess(const QString& program, const QStringList& args, QByteArray& stdoutData);
};
