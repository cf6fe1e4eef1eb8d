/*
 * Joins hardware port names with IPv4 addresses to build the adapter list. The tool's text goes
 * through parseHardwarePorts, systemInterfaces copies what Qt reports, and filterIPv4List matches
 * the two by device name. startHardwarePortQuery can launch the tool ahead of time; earlyQuery
 * then hands the process to the next getNetCardHardwareInfoList() without arguments. That pointer
 * is plain shared state, so both calls belong on one thread.
 */
#include "host/hostadapters.h"

#include "log/camlinqlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>

#include <memory>

const char* const HostAdapters::HardwarePortsArgument = "-listallhardwareports";
const char* const HostAdapters::HardwarePortsProgram = "camlinq-hwports";

QString HostAdapters::hardwarePortTool()
{
    const QString name = QString::fromLatin1(HardwarePortsProgram);
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QString besideApp = appDir.filePath(name);
    // This test also fails for a missing file. The fallback path is returned unchecked, so a tool
    // missing there shows only when it is started.
    if (QFileInfo(besideApp).isExecutable())
        return besideApp;
    return QDir::cleanPath(appDir.filePath(QStringLiteral(CAMLINQ_BIN_TO_LIBEXEC "/") + name));
}

bool HostAdapters::runProcess(const QString& program, const QStringList& args, QByteArray& stdoutData)
{
    QProcess process;
    process.start(program, args, QIODevice::ReadWrite);
    // Blocks without a time limit. A failed start makes the wait return false; a non-zero exit
    // code still counts as success, because only the kind of exit is tested.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return false;
    stdoutData = process.readAllStandardOutput();
    return true;
}

QVector<netCardHardwareInfo> HostAdapters::parseHardwarePorts(const QString& text)
{
    // The value is what follows the line's first colon; a MAC keeps its own colons.
    // Only the blanks the format adds are cut: QString::trimmed() would also eat
    // U+0085 and U+00A0, which a Latin-1 device name may begin or end with.
    auto valueOf = [](const QString& line) {
        // '\r' is included because the text is split at '\n' only, which leaves it at the end of
        // lines that close with CR LF.
        auto blank = [](QChar c) { return c == ' ' || c == '\t' || c == '\r'; };
        int from = line.indexOf(QLatin1Char(':')) + 1;
        int to = line.size();
        while (from < to && blank(line.at(from)))
            ++from;
        while (to > from && blank(line.at(to - 1)))
            --to;
        return line.mid(from, to - from);
    };

    QVector<netCardHardwareInfo> ports;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A block is kept only if its address line stands exactly two lines below the heading;
    // otherwise the port is dropped. A missing device line alone leaves the device empty.
    for (int n = 0; n < lines.size(); ++n) {
        if (!lines[n].startsWith(QLatin1String("Hardware Port:")))
            continue;
        netCardHardwareInfo port;
        port.portName = valueOf(lines[n]);
        if (n + 1 < lines.size() && lines[n + 1].startsWith(QLatin1String("Device:")))
            port.device = valueOf(lines[n + 1]);
        if (n + 2 < lines.size() && lines[n + 2].startsWith(QLatin1String("Ethernet Address:"))) {
            port.macAddress = valueOf(lines[n + 2]);
            ports.append(port);
        }
    }
    return ports;
}

namespace
{
// The tool started by startHardwarePortQuery(), until its output is taken.
QProcess* earlyQuery = nullptr;

// The same outcome as runProcess, for a process started earlier: it may have
// ended already, seen by the event loop or not.
bool finishEarlyQuery(QProcess& process, QByteArray& stdoutData)
{
    // waitForFinished() returns false for a process that has already ended, so it is called only
    // while the process runs and its result is not used. The checks below decide instead.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    // A process that never started is also NotRunning with NormalExit, so only error() tells that
    // case apart.
    if (process.state() != QProcess::NotRunning || process.error() == QProcess::FailedToStart ||
        process.exitStatus() != QProcess::NormalExit)
        return false;
    stdoutData = process.readAllStandardOutput();
    return true;
}
} // namespace

void HostAdapters::startHardwarePortQuery()
{
    // A query whose output has not been taken yet is kept, so repeated calls start one process.
    if (earlyQuery)
        return;
    // It has no parent object; earlyQuery owns it until getNetCardHardwareInfoList() takes it
    // over.
    earlyQuery = new QProcess;
    earlyQuery->start(hardwarePortTool(), {QString::fromLatin1(HardwarePortsArgument)}, QIODevice::ReadWrite);
}

QVector<netCardHardwareInfo> HostAdapters::getNetCardHardwareInfoList()
{
    if (earlyQuery) {
        // Ownership moves here and the pointer is cleared, so the early output serves one call and
        // a later call runs the tool again. The runner ignores its program and arguments, since
        // this process was started with them already.
        const std::unique_ptr<QProcess> process(earlyQuery);
        earlyQuery = nullptr;
        return getNetCardHardwareInfoList(process->program(), process->arguments(),
                                          [&](const QString&, const QStringList&, QByteArray& out) {
                                              return finishEarlyQuery(*process, out);
                                          });
    }
    return getNetCardHardwareInfoList(hardwarePortTool(), {QString::fromLatin1(HardwarePortsArgument)});
}

QVector<netCardHardwareInfo> HostAdapters::getNetCardHardwareInfoList(const QString& program,
                                                                      const QStringList& args,
                                                                      const ProcessRunner& runner)
{
    QByteArray output;
    // A failed run gives an empty list. filterIPv4List still returns the addresses then, just
    // without port labels.
    if (!runner(program, args, output)) {
        _CamlinqLog::log(
            LogSystem::ERROR, "%s",
            "if the operation timed out, if an error occurred, or if this QProcess is already finished");
        return {};
    }
    // Latin-1 maps each byte to one character, so no output byte is invalid and toLatin1() gives
    // the log the same bytes back.
    const QString text = QString::fromLatin1(output);
    _CamlinqLog::log(LogSystem::DETAIL_MSG, "%s", text.toLatin1().constData());
    return parseHardwarePorts(text);
}

QList<HostAdapters::Interface> HostAdapters::systemInterfaces()
{
    QList<Interface> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        Interface entry;
        entry.humanReadableName = iface.humanReadableName();
        entry.isLoopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        const QList<QNetworkAddressEntry> addressEntries = iface.addressEntries();
        for (const QNetworkAddressEntry& addressEntry : addressEntries) {
            // Address and netmask are appended as a pair, which keeps the common index that
            // filterIPv4List relies on.
            entry.addresses.append(addressEntry.ip());
            entry.netmasks.append(addressEntry.netmask());
        }
        result.append(entry);
    }
    return result;
}

netCardInfoList HostAdapters::filterIPv4List(const QVector<netCardHardwareInfo>& ports)
{
    return filterIPv4List(ports, systemInterfaces());
}

netCardInfoList HostAdapters::filterIPv4List(const QVector<netCardHardwareInfo>& ports,
                                             const QList<Interface>& interfaces)
{
    netCardInfoList list;
    for (const Interface& iface : interfaces) {
        if (iface.isLoopback)
            continue;
        // Each IPv4 address gets its own entry, so an interface with two of them appears twice
        // under the same label, and one with only IPv6 addresses not at all.
        for (int a = 0; a < iface.addresses.size(); ++a) {
            const QHostAddress& address = iface.addresses.at(a);
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            netCardInfoPtr entry = netCardInfoPtr::create();
            // Exact device name: a substring test would give en1 the label of en10.
            for (const netCardHardwareInfo& port : ports) {
                if (port.device == iface.humanReadableName) {
                    // The first matching port wins: portName "Ethernet" and device "en0" give
                    // "Ethernet: en0".
                    entry->displayName = port.portName + QStringLiteral(": ") + port.device;
                    break;
                }
            }
            entry->ipAddress = address.toString();
            // The index test allows for a netmask list shorter than the address list; without an
            // IPv4 mask the field keeps its initial value.
            if (a < iface.netmasks.size() && iface.netmasks.at(a).protocol() == QAbstractSocket::IPv4Protocol)
                entry->netmask = iface.netmasks.at(a).toString();
            list.append(entry);
        }
    }
    return list;
}
