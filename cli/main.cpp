// camlinq-cli: the window's search, settings write and power-on for scripts.
//
// Exit codes: 0 success, 1 the operation failed, 2 bad usage (nothing was sent).

#include "autoserialfilelogger.h"
#include "cliapply.h"
#include "cliargs.h"
#include "clichannel.h"
#include "clicheck.h"
#include "clicommand.h"
#include "cliexport.h"
#include "cliformat.h"
#include "clioperations.h"
#include "cliplan.h"
#include "cliquery.h"
#include "host/quitonsignal.h"
#include "log/camlinqlog.h"
#include "log/logretention.h"
#include "logsystem.h"
#include "orlusystem.h"
#include "search/commissioningcheck.h"
#include "search/searchtypesetting.h"
#include "terminal.h"
#include "utility/addresscheck.h"
#include "utility/ipcam_utility_pc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <optional>

namespace
{
// Why the settings record cannot carry these texts as they are (the kept
// name goes back as the camera sent it); empty when it can.
QString textsError(const QString* typedName, const QString& userId, const QString& password)
{
    // Puts the texts into a settings record and lets textProblems judge them, so a text is refused
    // here by the rules of the record that would carry it.
    IPCam_Utility_PC::Settings texts;
    // typedName is null when no new name was given: cmdSet without --name, and cmdApply, which
    // checks only the user ID and password here.
    if (typedName)
        texts.deviceName = *typedName;
    else
        texts.deviceNameBytes = QByteArray("");
    texts.userId = userId;
    texts.password = password;
    return IPCam_Utility_PC::textProblems(texts).join(' ');
}

using namespace CliCommand;

const char* const kOverview =
    "Usage: camlinq-cli <command> [options]\n"
    "\n"
    "Finds and manages the maker's network cameras, as the Camlinq window does.\n"
    "\n"
    "Commands:\n"
    "  adapters   list the host adapters a search can use\n"
    "  search     search for cameras and print them\n"
    "  check      search, then list address conflicts and cameras no adapter reaches\n"
    "  set        change a camera's network settings\n"
    "  apply      apply a CSV plan of network settings to many cameras\n"
    "  power-on   switch a camera on (VISCA over IP, Wake-on-LAN when it does not answer)\n"
    "  export     search, then write the cameras and problems for Prometheus (node_exporter)\n"
    "  show       bring up the window of the running Camlinq\n"
    "  quit       end the running Camlinq\n"
    "  query      identify a camera by its web pages (user ID and password)\n"
    "  enquire    list the cameras that answer the VISCA network-setting enquiry\n"
    "\n"
    "Run 'camlinq-cli <command> --help' for the options of a command,\n"
    "'camlinq-cli --version' for the program version.\n"
    "Exit status: 0 success, 1 the operation failed, 2 bad usage.\n";

// Closes the log and ends with the shell's status for a signal (128 + number):
// an interrupted run is neither a success nor a crash.
[[noreturn]] void endOnSignal(int s)
{
    // The message is logged before stopLog, and the logger is detached last. stdout is flushed by
    // hand because exitNow runs no exit handlers that would do it. Ctrl+C (signal 2) ends with
    // status 130.
    LogSystem* logSystem = LogSystem::getSysLogSystem();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Quit on signal %d", s);
    logSystem->stopLog();
    logSystem->setLogger(nullptr);
    fflush(stdout);
    Terminal::exitNow(128 + s);
}

// Keeps the password out of the process list: it comes from the environment
// or standard input (without echo on a terminal), never from an argument.
QByteArray& passwordFromEnvironment()
{
    // One static for the whole process: main fills it through the returned reference before any
    // command runs, and readPassword reads it later.
    static QByteArray password;
    return password;
}

// Returns the environment's password if there is one, else one line of standard input without its
// line end. An empty result means none was given; cmdSet and cmdApply refuse that as bad usage.
QString readPassword()
{
    const QByteArray fromEnv = passwordFromEnvironment();
    // A variable that is set but empty counts as not given, so standard input is read then.
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    const bool tty = Terminal::isTerminal(Terminal::StandardInput);
    // Optional, so that the echo can be switched back on by reset() right after the read and not
    // only when the function ends; it stays empty when input is piped.
    std::optional<Terminal::HiddenInput> hidden;
    if (tty) {
        // The prompt goes to stderr, so stdout carries nothing but the command's result when a
        // script captures it.
        fprintf(stderr, "Password: ");
        hidden.emplace();
    }
    char buffer[256] = {};
    // Takes at most 255 bytes, line end included. End of input or a read error gives null, and the
    // password then stays empty.
    const bool ok = fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (tty) {
        // The echo must be back before the signal check below: endOnSignal never returns, so the
        // destructor of hidden would not run and the terminal would stay silent.
        hidden.reset();
        fprintf(stderr, "\n");
    }
    // A signal during the prompt interrupts fgets, because main installs the handler without
    // restarted calls. The run then ends with the signal's status and not with a complaint about
    // an empty password.
    if (QuitOnSignal::caught()) {
        memset(buffer, 0, sizeof buffer);
        endOnSignal(QuitOnSignal::caught());
    }
    QString password = ok ? QString::fromLocal8Bit(buffer) : QString();
    // fgets keeps the line end, and piped text may end in CR LF: "abc\r\n" becomes "abc". Spaces
    // are left alone, as they may belong to the password.
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    memset(buffer, 0, sizeof buffer);
    return password;
}

struct Parsed {
    QCommandLineParser parser;
    QStringList args;
};

// Parses the command's options; help and errors end the process here.

const QCommandLineOption
    kAdapter("adapter", "Search from the adapter with this IPv4 address (default: the first).", "IPV4");
const QCommandLineOption kAny("any", "Search with no host address: take the replies of every sender.");
// The default is part of the option, so a command that leaves it out still gets "5" to convert and
// needs no case of its own.
const QCommandLineOption kTimeout("timeout", "Seconds to collect replies (default 5).", "SECONDS", "5");

// Resolves --adapter / --any to the host address of the search.
bool searchAddress(const QCommandLineParser& p, CliOperations& ops, QString* address, int* exitCode)
{
    // On true, *address is set and may be empty, which means a search with no host address. On
    // false, the usage error has been reported and *exitCode holds what the command must return;
    // on true *exitCode is left as it was.
    if (p.isSet(kAdapter) && p.isSet(kAny)) {
        *exitCode = usageError("--adapter and --any exclude each other");
        return false;
    }
    // Settled before the adapters are listed, so --any does not depend on what the host has.
    if (p.isSet(kAny)) {
        address->clear();
        return true;
    }
    const netCardInfoList adapters = ops.adapters();
    // A host without adapters yields an empty address, the same value as --any, so the search is
    // still tried and its own error decides.
    if (!p.isSet(kAdapter)) {
        *address = adapters.isEmpty() ? QString() : adapters.first()->ipAddress;
        return true;
    }
    // The parsed form and not the typed text is compared with the adapters below, since that
    // comparison is an exact text match.
    const std::optional<QString> wanted = CliArgs::ipv4(p.value(kAdapter));
    if (!wanted) {
        *exitCode = usageError("--adapter: not an IPv4 address: " + p.value(kAdapter));
        return false;
    }
    // Only an address the host has now is accepted; a well-formed one that no adapter carries is
    // bad usage, found before the search starts.
    for (const netCardInfoPtr& a : adapters)
        if (a->ipAddress == *wanted) {
            *address = *wanted;
            return true;
        }
    *exitCode = usageError("--adapter: no host adapter has the address " + *wanted);
    return false;
}

int cmdAdapters(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption json("json", "Print a JSON array.");
    p.addOption(json);
    int code = ExitOk;
    // When parse returns false the command is over, and code holds the status to return.
    if (!parse(p, args, "camlinq-cli adapters: the host adapters a search can use, name and IPv4.", &code))
        return code;
    CliOperations ops;
    const netCardInfoList adapters = ops.adapters();
    print(p.isSet(json) ? CliFormat::adaptersJson(adapters) : CliFormat::adaptersText(adapters));
    return ExitOk;
}

// A search that could not run is a failure, not an empty list.
bool searchFailed(const CliOperations& ops)
{
    // The error is kept in ops, so this must be asked after the search and on the same object. The
    // message goes to stderr and the caller returns ExitFailed.
    if (ops.searchError().isEmpty())
        return false;
    fprintf(stderr, "%s\n", ops.searchError().toLocal8Bit().constData());
    return true;
}

int cmdSearch(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption json("json", "Print a JSON array.");
    const QCommandLineOption csv("csv", "Print CSV with a header line.");
    const QCommandLineOption type(
        "type",
        "Kinds to look for: utility (IP cameras), doccam (wireless document cameras), "
        "box (control boxes), joined by \",\", or all (default utility).",
        "KINDS", "utility");
    p.addOptions({kAdapter, kAny, kTimeout, json, csv, type});
    int code = ExitOk;
    if (!parse(p, args, "camlinq-cli search: one search, then the devices that answered.", &code))
        return code;
    if (p.isSet(json) && p.isSet(csv))
        return usageError("--json and --csv exclude each other");
    // One value stands for all the kinds asked for; no value means the text was not understood,
    // which is told apart from a search for nothing.
    const std::optional<int> mask = SearchTypeSetting::parse(p.value(type));
    if (!mask)
        return usageError("--type: utility, doccam, box or all expected, got " + p.value(type));
    double seconds = 0;
    if (!CliCommand::seconds(p, kTimeout, &seconds, &code))
        return code;
    CliOperations ops;
    QString address;
    if (!searchAddress(p, ops, &address, &code))
        return code;
    // The kinds are state of ops and not an argument of search, so they must be set first.
    ops.setSearchType(*mask);
    const searchInfoList devices = ops.search(address, seconds);
    // Checked before printing: a script reading stdout must not get an empty list or a lone CSV
    // header from a search that never ran.
    if (searchFailed(ops))
        return ExitFailed;
    print(p.isSet(json)  ? CliFormat::devicesJson(devices)
          : p.isSet(csv) ? CliFormat::devicesCsv(devices)
                         : CliFormat::devicesTable(devices));
    return ExitOk;
}

int cmdCheck(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption json("json", "Print a JSON array of the problems.");
    p.addOptions({kAdapter, kAny, kTimeout, json});
    int code = ExitOk;
    if (!parse(p, args,
               "camlinq-cli check: one search, then one line per problem: kind, cameras, what to do.\n"
               "Kinds: duplicate-address, other-network (outside the adapter's network; with --any, outside\n"
               "every adapter's), gateway-outside, duplicate-name, no-address (DHCP without an address).\n"
               "Exit status 1 when a problem was found, 0 when none.",
               &code))
        return code;
    double seconds = 0;
    if (!CliCommand::seconds(p, kTimeout, &seconds, &code))
        return code;
    CliOperations ops;
    QString address;
    if (!searchAddress(p, ops, &address, &code))
        return code;
    // Search and judgement come back together, so the problems always refer to the devices counted
    // in the log line and the text below.
    const CliCheck::Judged judged = CliCheck::searchAndJudge(ops, address, seconds);
    const searchInfoList& devices = judged.devices;
    const QList<CommissioningCheck::Problem>& problems = judged.problems;
    if (searchFailed(ops))
        return ExitFailed;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "check: %d problem(s) among %d device(s)", int(problems.size()),
                     int(devices.size()));
    print(p.isSet(json) ? CliCheck::problemsJson(problems)
                        : CliCheck::problemsText(problems, devices.size()));
    // Status 1 stands for problems found as well as for a failed search. They differ in the
    // output: the failed search returned above with a message on stderr and no list on stdout.
    return problems.isEmpty() ? ExitOk : ExitFailed;
}

// Turns the options into one plan row, checks what it can offline, then searches, checks the row
// against the devices found, fills its gaps from the camera and writes. Steps up to the search end
// with status 2 on bad input, so a typing mistake costs no network traffic.
int cmdSet(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption mac("mac", "MAC address of the camera.", "MAC");
    const QCommandLineOption dhcp("dhcp", "Let the camera use DHCP.");
    const QCommandLineOption ip("ip", "New static IPv4 address (default: keep the current one).", "A");
    const QCommandLineOption mask("mask", "Subnet mask (default: keep the current one).", "M");
    const QCommandLineOption gateway("gateway", "Default gateway (default: keep the current one).", "G");
    const QCommandLineOption dns1("dns1", "Primary DNS server (default: keep the current one).", "D");
    const QCommandLineOption dns2("dns2", "Secondary DNS server (default: keep the current one).", "D");
    const QCommandLineOption name("name", "New device name (default: keep the current one).", "NAME");
    const QCommandLineOption user("user", "User ID the camera checks.", "ID");
    p.addOptions({mac, dhcp, ip, mask, gateway, dns1, dns2, name, user, kAdapter, kAny, kTimeout});
    int code = ExitOk;
    if (!parse(p, args,
               "camlinq-cli set: change a camera's network settings; options left out keep the camera's\n"
               "current values. Any address option means a static address.\n"
               "The password is read from CAMLINQ_PASSWORD or standard input, never from the command line.",
               &code))
        return code;

    // The request as a one-camera plan: every option left out keeps the
    // camera's current value, read from the search.
    CliPlan::Row row;
    const std::optional<QString> macText = CliArgs::mac(p.value(mac));
    // value() is empty for an option left out, so a missing and a malformed MAC address end in the
    // same message.
    if (!p.isSet(mac) || !macText)
        return usageError("--mac: a MAC address like 00:1a:2b:3c:4d:5e is required");
    row.mac = *macText;
    const QList<QCommandLineOption> statics{ip, mask, gateway, dns1, dns2};
    // Parallel to statics: entry i receives the value of option i, so both lists must keep the
    // same order. With --mask, i is 1 and the value lands in row.mask.
    QString* targets[] = {&row.ip, &row.mask, &row.gateway, &row.dns1, &row.dns2};
    for (int i = 0; i < statics.size(); ++i) {
        const QCommandLineOption& o = statics.at(i);
        if (!p.isSet(o))
            continue;
        const QString optionName = "--" + o.names().first();
        if (p.isSet(dhcp))
            return usageError("--dhcp and " + optionName + " exclude each other");
        // Chosen by the option's name: a mask has its own rules and would not be judged properly
        // as an address. Renaming the option means changing this text too.
        const bool isMask = o.names().first() == "mask";
        const std::optional<QString> value = isMask ? CliArgs::mask(p.value(o)) : CliArgs::ipv4(p.value(o));
        if (!value)
            return usageError(optionName + ": not a valid " + (isMask ? "subnet mask" : "IPv4 address") +
                              ": " + p.value(o));
        *targets[i] = *value;
        // One address option is enough for static mode. With --gateway alone, ip, mask and the DNS
        // fields stay empty in the row and are taken from the camera later.
        row.mode = CliPlan::Mode::Static;
    }
    // The loop has already refused --dhcp beside any address option, so this cannot overwrite a
    // static choice. With neither, the mode keeps the row's default.
    if (p.isSet(dhcp))
        row.mode = CliPlan::Mode::Dhcp;
    if (p.isSet(name))
        row.name = p.value(name);
    // What can be judged without the camera is judged before anything else.
    if (!row.ip.isEmpty() && !row.mask.isEmpty()) {
        // Possible only with both address and mask from the command line; the gateway may still be
        // empty. Any other combination waits for CliPlan::check, which has the search result.
        const QStringList errors = AddressCheck::errors(row.ip, row.mask, row.gateway);
        if (!errors.isEmpty())
            return usageError(errors.join("; "));
    }
    const QString userId = p.value(user);
    if (userId.isEmpty())
        return usageError("--user: a user ID is required");
    double seconds = 0;
    if (!CliCommand::seconds(p, kTimeout, &seconds, &code))
        return code;
    // Asked for only after all options have passed, so nobody types a password for a command that
    // is refused anyway.
    const QString password = readPassword();
    if (password.isEmpty())
        return usageError("password: set CAMLINQ_PASSWORD or give it on standard input");
    // Cut or altered, they would be refused as "Unauthorized" for no visible reason.
    if (const QString e = textsError(p.isSet(name) ? &row.name : nullptr, userId, password); !e.isEmpty())
        return usageError("The settings were not sent: " + e);

    CliOperations ops;
    QString address;
    if (!searchAddress(p, ops, &address, &code))
        return code;
    const searchInfoList found = ops.search(address, seconds);
    if (searchFailed(ops))
        return ExitFailed;
    searchInfoPtr camera;
    // Letter case is ignored because the two sides may be written differently. There is no break,
    // so if several replies carry this MAC address the last one is used.
    for (const searchInfoPtr& d : found)
        if (d->mac.compare(row.mac, Qt::CaseInsensitive) == 0)
            camera = d;
    if (!camera) {
        fprintf(stderr, "No camera with the MAC address %s answered the search.\n",
                row.mac.toLatin1().constData());
        return ExitFailed;
    }
    // The row is checked against every device found and not just its own camera. A blocking
    // problem is bad usage (status 2), because no settings have been sent yet.
    const CliPlan::Check check = CliPlan::check({row}, found);
    if (!check.blocking.isEmpty()) {
        QStringList texts;
        for (const CliPlan::Problem& problem : check.blocking)
            texts << problem.text;
        return usageError(texts.join("; "));
    }
    // Completes the row with the camera's current values, so the request below has a value for the
    // fields the user left out.
    const CliPlan::Settings planned = CliPlan::planned(row, *camera);
    SettingsRequest request;
    request.mac = row.mac;
    request.dhcp = planned.dhcp;
    request.ip = planned.ip;
    request.mask = planned.mask;
    request.gateway = planned.gateway;
    request.dns1 = planned.dns1;
    request.dns2 = planned.dns2;
    // Taken from the row and not from planned, because only the row still shows whether a new name
    // was given.
    request.keepName = row.name.isEmpty();
    request.name = planned.name;
    request.user = userId;
    request.password = password;
    // The write gets the same host address and collecting time as the search that found the
    // camera.
    request.searchAddress = address;
    request.searchSeconds = seconds;
    QString error;
    searchInfoPtr result;
    const bool applied = ops.applySettingsTo(*camera, request, &result, &error);
    request.password.fill(QChar(0));
    if (!applied) {
        fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return ExitFailed;
    }
    print(CliFormat::devicesTable({result}));
    return ExitOk;
}

// Order matters: the plan is read and checked completely before a password is asked for, and the
// password is checked before the network is used. An error in any row stops the whole plan, so no
// camera is changed from a half-valid file.
int cmdApply(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption json("json", "Print the report as JSON.");
    const QCommandLineOption dryRun("dry-run",
                                    "Search and check, print what would change, send no settings.");
    const QCommandLineOption force(
        "force", "Write every row, also those whose camera has the planned settings already.");
    const QCommandLineOption user("user", "User ID the cameras check.", "ID");
    p.addPositionalArgument("PLAN.csv",
                            "The plan: header mac,name,mode,ip,mask,gateway,dns1,dns2, one camera a row.");
    p.addOptions({json, dryRun, force, user, kAdapter, kAny, kTimeout});
    int code = ExitOk;
    if (!parse(p, args,
               "camlinq-cli apply: give many cameras their planned network settings, one after another.\n"
               "The password is read from CAMLINQ_PASSWORD or standard input, never from the command line.",
               &code, 1))
        return code;
    if (p.positionalArguments().size() != 1)
        return usageError("apply: one plan file is required");
    double seconds = 0;
    if (!CliCommand::seconds(p, kTimeout, &seconds, &code))
        return code;

    const QString path = p.positionalArguments().first();
    // 1 << 20 is 1,048,576 bytes, the 1 MiB of the message. The limit is also given to read(), so
    // a file that grows after the size check, or reports no true size, cannot fill the memory.
    constexpr qint64 kMaxPlanBytes = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return usageError("cannot read the plan " + path + ": " + file.errorString());
    if (file.size() > kMaxPlanBytes)
        return usageError("the plan " + path + " is larger than 1 MiB");
    const CliPlan::Plan plan = CliPlan::parse(file.read(kMaxPlanBytes));
    if (!plan.errors.isEmpty()) {
        // With --json the errors go to stdout for the script and also as text to stderr for a
        // person; without it only stderr is used.
        if (p.isSet(json))
            print(CliApply::errorsJson(path, plan.errors));
        const QByteArray text = CliApply::errorsText(path, plan.errors);
        fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return ExitUsage;
    }

    CliApply::Options options;
    options.dryRun = p.isSet(dryRun);
    options.force = p.isSet(force);
    options.searchSeconds = seconds;
    // A dry run sends no settings, so it needs neither user ID nor password and never prompts.
    if (!options.dryRun) {
        options.user = p.value(user);
        if (options.user.isEmpty())
            return usageError("--user: a user ID is required");
        options.password = readPassword();
        if (options.password.isEmpty())
            return usageError("password: set CAMLINQ_PASSWORD or give it on standard input");
        if (const QString e = textsError(nullptr, options.user, options.password); !e.isEmpty())
            return usageError("The settings were not sent: " + e);
    }

    CliOperations ops;
    if (!searchAddress(p, ops, &options.searchAddress, &code))
        return code;
    // Progress lines are for a person watching; with stderr sent to a file or pipe they are
    // dropped and only the final report remains.
    const bool terminal = Terminal::isTerminal(Terminal::StandardError);
    CliApply::Report report = CliApply::run(ops, plan.rows, options, [terminal](const QString& line) {
        if (terminal)
            fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    });
    options.password.fill(QChar(0));
    // run does its own search through ops, so a search failure shows up here and takes precedence
    // over the report.
    if (searchFailed(ops))
        return ExitFailed;
    // run is given only the rows, so the file's name is added to the report here.
    report.plan = path;
    print(p.isSet(json) ? CliApply::reportJson(report) : CliApply::reportText(report));
    return CliApply::exitCode(report) == 0 ? ExitOk : ExitFailed;
}

int cmdPowerOn(const QStringList& args)
{
    QCommandLineParser p;
    const QCommandLineOption ip("ip", "IPv4 address of the camera (VISCA over IP).", "IPV4");
    const QCommandLineOption mac(
        "mac", "MAC address of the camera (Wake-on-LAN; default: found by a search for --ip).", "MAC");
    const QCommandLineOption timeout("timeout", "Seconds to wait for the camera to be on (default 60).",
                                     "SECONDS", "60");
    const QCommandLineOption searchTimeout(
        "search-timeout", "Seconds the search for the MAC collects replies (default 5).", "SECONDS", "5");
    p.addOptions({ip, mac, timeout, searchTimeout, kAdapter, kAny});
    int code = ExitOk;
    if (!parse(p, args, "camlinq-cli power-on: switch a camera on and wait for the outcome.", &code))
        return code;
    const std::optional<QString> ipText = CliArgs::ipv4(p.value(ip));
    if (!p.isSet(ip) || !ipText)
        return usageError("--ip: an IPv4 address is required");
    // Filled by --mac or, failing that, by the search below; powerOn needs it, so the command
    // stops if neither supplies one.
    std::optional<QString> macText;
    if (p.isSet(mac)) {
        macText = CliArgs::mac(p.value(mac));
        if (!macText)
            return usageError("--mac: not a MAC address like 00:1a:2b:3c:4d:5e: " + p.value(mac));
    }
    double seconds = 0;
    if (!CliCommand::seconds(p, timeout, &seconds, &code))
        return code;
    double searchSeconds = 0;
    if (!CliCommand::seconds(p, searchTimeout, &searchSeconds, &code))
        return code;
    CliOperations ops;
    if (!macText) {
        // Wake-on-LAN needs the MAC: a camera that answers the search tells it.
        QString address;
        // Needed even though its address may be replaced just below: it refuses --adapter with
        // --any and unknown adapter addresses.
        if (!searchAddress(p, ops, &address, &code))
            return code;
        // Without --adapter: the adapter whose network holds the camera, else
        // every adapter; the first one may be on another network altogether.
        if (!p.isSet(kAdapter) && !p.isSet(kAny))
            address = CliOperations::adapterHolding(ops.adapters(), *ipText);
        // The camera is matched by its IPv4 address only, and the last matching reply wins. The
        // loop runs zero times after a failed search, which is why the error is asked for next and
        // before "no camera answered".
        for (const searchInfoPtr& d : ops.search(address, searchSeconds))
            if (d->ip == *ipText)
                macText = d->mac;
        if (searchFailed(ops))
            return ExitFailed;
        if (!macText) {
            fprintf(stderr, "No camera with the address %s answered the search; give its --mac.\n",
                    ipText->toLatin1().constData());
            return ExitFailed;
        }
    }
    const PowerOutcome outcome = ops.powerOn(*ipText, *macText, seconds);
    print(powerOutcomeText(outcome).toUtf8() + "\n");
    // These three outcomes mean the camera is on, whether it was on before or was switched on now.
    // Any other gives status 1; the text is printed in both cases.
    const bool on = outcome == PowerOutcome::On || outcome == PowerOutcome::SwitchedOn ||
                    outcome == PowerOutcome::WokenByWakeOnLan;
    return on ? ExitOk : ExitFailed;
}

// The tool's files in the app's log folder. The crash record there is the
// app's (it decides whether a crashed app restarts); the tool keeps none.
class CliFileLogger : public AutoSerialFileLogger
{
public:
    using AutoSerialFileLogger::AutoSerialFileLogger;
    QString getCrashRecordFile() override { return QString(); }
};

// Same log system as the app, a file of its own name in the app's log folder,
// kept 30 days like the app's.
std::unique_ptr<AutoSerialFileLogger> startLogging()
{
    // Returns null when the private folder cannot be had; the command then runs without a log,
    // after a note on stderr. The caller owns the logger and must keep it alive while the log
    // system uses it.
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString dir = (docs.isEmpty() ? QDir::homePath() : docs.first()) + "/Orlu/Log/Camlinq/";
    // The logs list the user's cameras: not written where another user could swap them.
    QString error;
    if (!OrluSystem::makePrivateFolder(dir, &error)) {
        fprintf(stderr, "camlinq-cli: no log is written: %s\n", error.toLocal8Bit().constData());
        return nullptr;
    }
    // Limited by the name prefix to the tool's own files, since the app keeps its logs in the same
    // folder.
    removeOldLogFiles(dir, "OrluCamlinqCli-");
    auto logger = std::make_unique<CliFileLogger>(dir + "OrluCamlinqCli-" + "YYMMDD-999.log");
    LogSystem* logSystem = LogSystem::getSysLogSystem();
    logSystem->setLogLevel(LogSystem::MAJOR_MSG);
    // The log system gets a bare pointer, so the logger must be detached with setLogger(nullptr)
    // before it is destroyed. Level and logger are set before startLog, so logging begins with
    // both in place.
    logSystem->setLogger(logger.get());
    logSystem->startLog();
    return logger;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken out of the environment before anything runs: no child (the
    // hardware-port tool, the app) inherits the camera password.
    passwordFromEnvironment() = qgetenv("CAMLINQ_PASSWORD");
    qunsetenv("CAMLINQ_PASSWORD");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("camlinq-cli");
    QStringList args = QCoreApplication::arguments();
    // value(1) gives an empty text when there is no argument, where at(1) would be out of range.
    const QString command = args.value(1);
    if (command == "--version") {
        print("camlinq-cli " CAMLINQ_VERSION "\n");
        return ExitOk;
    }
    if (command.isEmpty() || command == "--help" || command == "-h" || command == "help") {
        print(kOverview);
        // The same help is printed both ways, but a call without a command is bad usage (2), while
        // asking for help is a success (0).
        return command.isEmpty() ? ExitUsage : ExitOk;
    }
    // "camlinq-cli search --json" becomes the two entries "camlinq-cli search" and "--json", so
    // the command word is not taken for a positional argument.
    args.removeAt(1);                   // the parser sees "camlinq-cli <options...>"
    args[0] = "camlinq-cli " + command; // named in the command's help

    // A plain function pointer: the lambdas below convert to it only because they capture nothing,
    // so anything they need must come from the arguments or file scope.
    int (*run)(const QStringList&) = nullptr;
    if (command == "adapters")
        run = cmdAdapters;
    else if (command == "search")
        run = cmdSearch;
    else if (command == "check")
        run = cmdCheck;
    else if (command == "set")
        run = cmdSet;
    else if (command == "apply")
        run = cmdApply;
    else if (command == "power-on")
        run = cmdPowerOn;
    else if (command == "export")
        run = [](const QStringList& a) { return CliExport::runExport(a, searchAddress); };
    else if (command == "show")
        run = CliChannel::cmdShow;
    else if (command == "quit")
        run = CliChannel::cmdQuit;
    else if (command == "query")
        run = [](const QStringList& a) { return CliQuery::runQuery(a, readPassword); };
    else if (command == "enquire")
        run = CliQuery::runEnquire;
    else
        return usageError("unknown command: " + command + " (see camlinq-cli --help)");

    // Started only once the command is known, so help, --version and a mistyped command leave no
    // log file behind.
    const std::unique_ptr<AutoSerialFileLogger> logger = startLogging();
    // Without restarted calls, Ctrl+C also ends a password prompt.
    const QuitOnSignal quitOnSignal(endOnSignal, false);
    const int code = run(args);
    // The same closing steps as in endOnSignal. They must come before the return, where the
    // unique_ptr destroys the logger that the log system still points to.
    if (logger) {
        LogSystem::getSysLogSystem()->stopLog();
        LogSystem::getSysLogSystem()->setLogger(nullptr);
    }
    return code;
}
