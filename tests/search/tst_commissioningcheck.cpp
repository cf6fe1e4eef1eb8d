/*
 * Feeds cameras written as short text lines to the commissioning checks and compares the problems
 * found, flattened back to text, with expected lines. The helpers build cameras and networks from
 * strings, so a table row can hold input and result side by side. The table test runs the check on
 * the cameras as given and again in shuffled order, while a second test follows the same problems
 * into the per-device marks a window would show. The remaining tests cover the on/off settings,
 * read from a file and the environment, and the conversion of network adapters into the networks
 * that cameras are judged against.
 */
#include "search/commissioningcheck.h"
#include "search/commissioningsetting.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <random>

using namespace CommissioningCheck;

namespace
{

// "mac ip name [dhcp|static mask gateway] [type N]"; the name "-" is empty.
searchInfoPtr device(const QString& line)
{
    // Fields go by position and value() returns an empty string past the end, so a line may stop
    // after the name. Empty parts are kept by split(), so a double space would shift the fields
    // after it.
    const QStringList f = line.split(' ');
    auto d = searchInfoPtr::create();
    d->mac = f.value(0);
    d->ip = f.value(1);
    // Spaces separate fields, so a name writes them as underscores: "Stage_2" becomes "Stage 2"
    // and "podium_" ends in a space.
    d->name = f.value(2) == "-" ? QString() : QString(f.value(2)).replace('_', ' ');
    d->model = "CL-100";
    d->isDHCP = f.value(3) == "dhcp";
    // Unlike in the name, a "-" is not turned into an empty string here: mask and gateway then
    // hold the dash itself.
    d->mask = f.value(4);
    d->gateway = f.value(5);
    // The word is looked for at index 6 only, so a line with a type must fill the DHCP, mask and
    // gateway fields first, if only with dashes. Otherwise searchType keeps its default.
    if (f.value(6) == "type")
        d->searchType = f.value(7).toInt();
    return d;
}

// Makes one object per line in line order, even when a MAC repeats. marks() relies on this to find
// a camera by its line's index.
searchInfoList devices(const QStringList& lines)
{
    searchInfoList list;
    for (const QString& s : lines)
        list << device(s);
    return list;
}

// "a.b.c.d/mask" per network.
QList<Network> networks(const QStringList& lines)
{
    QList<Network> list;
    for (const QString& s : lines)
        list << Network{s.section('/', 0, 0), s.section('/', 1, 1)};
    return list;
}

// "kind mac,mac: text" per problem.
QStringList flatten(const QList<Problem>& problems)
{
    // Keeps the order of the problems and of the MACs within each, so comparing the result checks
    // both orders as well as the wording.
    QStringList out;
    for (const Problem& p : problems) {
        QStringList macs;
        for (const searchInfoPtr& d : p.devices)
            macs << d->mac;
        out << kindName(p.kind) + " " + macs.join(',') + ": " + p.text;
    }
    return out;
}

const QString lan = "10.77.0.1/255.255.255.0";
const QString annex = "10.88.0.1/255.255.255.0";
const QString dupText = "2 cameras answer with 10.77.0.30: give all but one another address.";
const QString nameText =
    "2 cameras carry one name: give each a name of its own, so that lists can tell them apart.";

} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table for the slot of the
// same name, which then runs once per row.
class TestCommissioningCheck : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data()
    {
        // The values streamed into a row must follow this order of columns and match their types.
        QTest::addColumn<QStringList>("given");
        // "judged" holds the networks a camera should be in; "host" holds those of the host's
        // adapters, used to tell whether a stray camera belongs to another adapter.
        QTest::addColumn<QStringList>("judged");
        QTest::addColumn<QStringList>("host");
        QTest::addColumn<QStringList>("expected");

        // Nothing to report: each line is a near miss of a kind.
        QTest::newRow("clean")
            << QStringList{"00:00:00:00:00:01 10.77.0.10 Lobby static 255.255.255.0 10.77.0.1",
                           "00:00:00:00:00:02 10.77.0.11 Hall dhcp 255.255.255.0 10.77.0.1", // DHCP with a
                                                                                             // lease
                           "00:00:00:00:00:03 10.77.0.12 - static 255.255.255.0 0.0.0.0",    // no gateway, no
                                                                                             // name
                           "00:00:00:00:00:04 10.77.0.13 - static 255.255.0.0 10.77.9.1",    // gateway inside
                                                                                             // the /16
                           "00:00:00:00:00:05 10.77.0.14 Stage static 255.0.255.0 10.1.2.3", // holed mask:
                                                                                             // not judged
                           "00:00:00:00:00:06 10.77.0.15 Stage_2 static 255.255.255.0 10.77.0.1", // names
                                                                                                  // differ
                           "00:00:00:00:00:07 10.77.0.16 Pod static 255.255.255.0 10.77.0.1",
                           "00:00:00:00:00:07 10.77.0.16 Pod static 255.255.255.0 10.77.0.1 type 1", // one
                                                                                                     // MAC
                                                                                                     // twice
                           "00:00:00:00:00:08 10.77.0.17 DC static - - type 1"}
            << QStringList{lan} << QStringList{lan, annex} << QStringList{};

        // The cameras are given with 30:02 first but expected with 30:01 first: a problem lists
        // its devices by MAC, not in order of arrival.
        QTest::newRow("duplicate-address")
            << QStringList{"00:00:00:00:30:02 10.77.0.30 B", "00:00:00:00:30:01 10.77.0.30 A",
                           "00:00:00:00:30:03 10.77.0.31 C"}
            << QStringList{lan} << QStringList{}
            << QStringList{"duplicate-address 00:00:00:00:30:01,00:00:00:00:30:02: " + dupText};
        // A MAC answering in two letter cases is one camera.
        QTest::newRow("one MAC, two cases")
            << QStringList{"00:00:00:00:30:0A 10.77.0.30 A", "00:00:00:00:30:0a 10.77.0.30 A"}
            << QStringList{lan} << QStringList{} << QStringList{};

        QTest::newRow("other-network, one adapter")
            << QStringList{"00:00:00:00:50:01 192.168.10.50 Stray static 255.255.255.0 192.168.10.1"}
            << QStringList{lan} << QStringList{lan, annex}
            << QStringList{
                   "other-network 00:00:00:00:50:01: Outside the adapter's network 10.77.0.0/24: give "
                   "it an address there (the settings write reaches it by its MAC)."};
        QTest::newRow("other-network, every adapter")
            << QStringList{"00:00:00:00:50:01 192.168.10.50 Stray", "00:00:00:00:50:02 10.88.0.20 Annex"}
            << QStringList{lan, annex} << QStringList{lan, annex}
            << QStringList{"other-network 00:00:00:00:50:01: Outside every network of the host's adapters "
                           "(10.77.0.0/24, 10.88.0.0/24): give it an address in one of them (the settings "
                           "write reaches it by its MAC)."};
        QTest::newRow("other-network, another adapter's")
            << QStringList{"00:00:00:00:50:02 10.88.0.20 Annex"} << QStringList{lan}
            << QStringList{lan, annex}
            << QStringList{
                   "other-network 00:00:00:00:50:02: Outside 10.77.0.0/24, in 10.88.0.0/24 of another "
                   "adapter: search from that adapter, or give it an address in 10.77.0.0/24."};
        // An adapter whose mask is unknown counts as the /24 of the search's reply filter.
        QTest::newRow("adapter mask unknown")
            << QStringList{"00:00:00:00:50:03 10.77.0.200 Near", "00:00:00:00:50:04 10.77.1.200 Far"}
            << QStringList{"10.77.0.1/"} << QStringList{}
            << QStringList{
                   "other-network 00:00:00:00:50:04: Outside the adapter's network 10.77.0.0/24: give "
                   "it an address there (the settings write reaches it by its MAC)."};
        // An empty list of judged networks means there is nothing to judge by, not that every
        // camera is outside.
        QTest::newRow("no network given") << QStringList{"00:00:00:00:50:01 192.168.10.50 Stray"}
                                          << QStringList{} << QStringList{} << QStringList{};

        QTest::newRow("gateway-outside")
            << QStringList{"00:00:00:00:40:01 10.77.0.40 Roof static 255.255.255.0 10.77.1.1",
                           "00:00:00:00:40:02 10.77.0.41 Lift dhcp 255.255.255.0 10.77.1.1"}
            // DHCP: its lease's
            << QStringList{lan} << QStringList{}
            << QStringList{
                   "gateway-outside 00:00:00:00:40:01: Gateway 10.77.1.1 is outside the camera's network "
                   "10.77.0.0/24: set a gateway inside it, or 0.0.0.0 for none."};

        // "podium " and "Podium" count as one name, so letter case and the trailing space are
        // ignored, while "Podium 2" stays a name of its own.
        QTest::newRow("duplicate-name")
            << QStringList{"00:00:00:00:51:02 10.77.0.52 podium_", "00:00:00:00:51:01 10.77.0.51 Podium",
                           "00:00:00:00:51:03 10.77.0.53 Podium_2"}
            << QStringList{lan} << QStringList{}
            << QStringList{"duplicate-name 00:00:00:00:51:01,00:00:00:00:51:02: " + nameText};

        // No address is the reason it is outside every network: told once.
        QTest::newRow("no-address")
            << QStringList{"00:00:00:00:60:01 0.0.0.0 Foyer dhcp 0.0.0.0 0.0.0.0",
                           "00:00:00:00:60:02 169.254.20.7 Cellar dhcp 255.255.0.0 0.0.0.0",
                           "00:00:00:00:60:03 169.254.20.8 Vault dhcp 255.255.0.0 0.0.0.0 type 1"}
            << QStringList{lan} << QStringList{}
            << QStringList{
                   // Not a camera of the utility search: its DHCP flag means nothing.
                   "other-network 00:00:00:00:60:03: Outside the adapter's network 10.77.0.0/24: give "
                   "it an address there (the settings write reaches it by its MAC).",
                   "no-address 00:00:00:00:60:01: DHCP gave it no address (0.0.0.0): check the DHCP "
                   "server of its network, or give it a static address.",
                   "no-address 00:00:00:00:60:02: DHCP gave it no address (169.254.20.7 is link-local): "
                   "check the DHCP server of its network, or give it a static address."};

        // Every kind at once, listed in kind order; one camera may have several.
        QTest::newRow("all kinds")
            << QStringList{"00:00:00:00:60:01 0.0.0.0 Foyer dhcp 0.0.0.0 0.0.0.0",
                           "00:00:00:00:51:01 10.77.0.51 Podium",
                           "00:00:00:00:30:01 10.77.0.30 Podium static 255.255.255.0 10.78.0.1",
                           "00:00:00:00:50:01 192.168.10.50 Stray", "00:00:00:00:30:02 10.77.0.30 B"}
            << QStringList{lan} << QStringList{lan}
            << QStringList{
                   "duplicate-address 00:00:00:00:30:01,00:00:00:00:30:02: " + dupText,
                   "other-network 00:00:00:00:50:01: Outside the adapter's network 10.77.0.0/24: give "
                   "it an address there (the settings write reaches it by its MAC).",
                   "gateway-outside 00:00:00:00:30:01: Gateway 10.78.0.1 is outside the camera's "
                   "network 10.77.0.0/24: set a gateway inside it, or 0.0.0.0 for none.",
                   "duplicate-name 00:00:00:00:30:01,00:00:00:00:51:01: " + nameText,
                   "no-address 00:00:00:00:60:01: DHCP gave it no address (0.0.0.0): check the DHCP "
                   "server of its network, or give it a static address."};
    }

    // Runs once per row of kinds_data(); a row that expects no problems compares against an empty
    // list.
    void kinds()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, judged);
        QFETCH(QStringList, host);
        QFETCH(QStringList, expected);
        const searchInfoList list = devices(given);
        QCOMPARE(flatten(check(list, networks(judged), networks(host))), expected);

        // The order of the search's answers does not matter.
        searchInfoList shuffled = list;
        // The fixed seed makes the same orders come up on each run, so a failure can be repeated.
        // The generator starts afresh for each row.
        std::mt19937 random(7);
        for (int round = 0; round < 5; ++round) {
            // Only the pointers move; the camera objects are the ones already checked above. Each
            // round shuffles the order left by the round before.
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            QCOMPARE(flatten(check(shuffled, networks(judged), networks(host))), expected);
        }
    }

    // The window's view: a device's texts in list order, and what puts it outside the network.
    void marks()
    {
        // Cameras 0 and 1 share an address, 0 and 2 share a name, 0 has a gateway outside its
        // network, 2 is on another network and 4 has no address. Camera 3 has no fault.
        const searchInfoList list =
            devices({"00:00:00:00:30:01 10.77.0.30 Podium static 255.255.255.0 10.78.0.1",
                     "00:00:00:00:30:02 10.77.0.30 B", "00:00:00:00:50:01 192.168.10.50 Podium",
                     "00:00:00:00:10:01 10.77.0.10 Lobby",
                     "00:00:00:00:60:01 169.254.1.2 Cellar dhcp 255.255.0.0 0.0.0.0"});
        // Comes back in kind order: 0 duplicate-address, 1 other-network, 2 gateway-outside, 3
        // duplicate-name, 4 no-address. The indexes below depend on it.
        const QList<Problem> problems = check(list, networks({lan}));
        // A failed QCOMPARE leaves the test, so problems[4] is not reached with a shorter list.
        QCOMPARE(problems.size(), 5);
        // The keys are the addresses of the camera objects, so lookups must use the pointers in
        // this list. Calling devices() again with the same lines would give keys that match
        // nothing.
        const QHash<const searchInfo*, Marks> marks = marksByDevice(problems);
        QCOMPARE(marks.size(), 4);
        QCOMPARE(marks[list[4].data()].texts, QStringList{problems[4].text});
        // A missing address counts as being outside too, so the no-address text fills this field
        // just as an other-network text does.
        QCOMPARE(marks[list[4].data()].outside, problems[4].text);
        QVERIFY(!marks.contains(list[3].data()));
        QCOMPARE(marks[list[0].data()].texts,
                 (QStringList{problems[0].text, problems[2].text, problems[3].text}));
        // Three problems, yet none puts the camera outside: shared addresses, shared names and a
        // wrong gateway leave this field empty.
        QCOMPARE(marks[list[0].data()].outside, QString());
        QCOMPARE(marks[list[2].data()].texts, (QStringList{problems[1].text, problems[3].text}));
        QCOMPARE(marks[list[2].data()].outside, problems[1].text);
    }

    // Off by default; the settings file turns a value on, the environment wins over it.
    void settings_data()
    {
        // An empty "file" means that no settings file is written, and an empty "environment" that
        // the variables are unset.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<bool>("lists");
        QTest::newRow("no file") << QByteArray() << QByteArray() << false << false;
        QTest::newRow("file on") << QByteArray("MarkProblems=true\nListOtherNetworks=Yes") << QByteArray()
                                 << true << true;
        QTest::newRow("file off") << QByteArray("MarkProblems=false\nListOtherNetworks=0") << QByteArray()
                                  << false << false;
        // A value that reads as neither on nor off falls back to the default, and so does the key
        // left out here.
        QTest::newRow("file unreadable value")
            << QByteArray("MarkProblems=sure") << QByteArray() << false << false;
        QTest::newRow("environment on") << QByteArray() << QByteArray("1") << true << true;
        QTest::newRow("environment wins")
            << QByteArray("MarkProblems=true\nListOtherNetworks=true") << QByteArray("off") << false << false;
    }
    void settings()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, environment);
        QFETCH(bool, marks);
        QFETCH(bool, lists);
        // Must come before the path is asked for: test mode moves the standard locations aside, so
        // the removing and writing below do not touch the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        const QString path =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/setting.ini";
        // A row that fails returns before the removal at the end, so a file may be left from an
        // earlier run.
        QFile::remove(path);
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // Local to this block so that its destructor closes the file and flushes the text
            // before the settings are read.
            QFile ini(path);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Check]\n" + file + "\n");
        }
        // The environment outlives a row and may come from the calling shell. Unsetting both
        // variables when the row gives no value keeps a leftover from overriding the file.
        for (const char* name : {"CAMLINQ_CHECK_MARK", "CAMLINQ_CHECK_OTHER_NETWORKS"})
            environment.isEmpty() ? qunsetenv(name) : qputenv(name, environment);
        // All rows run in one process, so these must look up the value at each call: a result kept
        // from the "no file" row would fail "file on".
        QCOMPARE(CommissioningSetting::marksProblems(), marks);
        QCOMPARE(CommissioningSetting::listsOtherNetworks(), lists);
        QFile::remove(path);
    }

    // Address and mask are carried over in adapter order, whether or not the adapter has a name.
    void networksFromAdapters()
    {
        const netCardInfoList adapters{
            netCardInfoPtr(new netCardInfo{"Ethernet: eth0", "10.77.0.1", "255.255.0.0"}),
            netCardInfoPtr(new netCardInfo{"", "10.88.0.1", ""})};
        const QList<Network> n = networksOf(adapters);
        QCOMPARE(n.size(), 2);
        QCOMPARE(n[0].address + "/" + n[0].mask, QString("10.77.0.1/255.255.0.0"));
        // An unknown mask stays empty here; it is check() that treats it as a /24, as the "adapter
        // mask unknown" row shows.
        QCOMPARE(n[1].address + "/" + n[1].mask, QString("10.88.0.1/"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCommissioningCheck)
#include "tst_commissioningcheck.moc"
