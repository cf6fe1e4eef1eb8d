/*
 * Drives DeviceTableSort::headerClicked with one data row per click and checks its three results:
 * the returned flag, the toggle it changes through a reference, and the order of the records it
 * sorts in place. A click goes in as column, progress and toggle; toggle 0 sorts ascending and
 * leaves 1, a non-zero toggle sorts descending and leaves 0. makeRecords and keysOf map columns 3
 * to 8 to fields in the same order, so a change to one mapping has to be made in the other as
 * well. Nothing here needs an event loop, hence the appless main.
 */
#include "search/devicetablesort.h"

#include <QtTest>

namespace
{
// Records whose field shown in `column` carries `keys`; every other field
// carries a decoy that sorts the other way, so a comparator on the wrong
// field gives a different order.
searchInfoList makeRecords(int column, const QStringList& keys)
{
    searchInfoList records;
    for (int i = 0; i < keys.size(); ++i) {
        searchInfoPtr r = searchInfoPtr::create();
        const QString decoy = QString::number(9 - i);
        // The decoys go into all six fields first and the key then overwrites one of them; the
        // other way round the key would be lost. Row 0 gets "9", row 1 "8", row 2 "7".
        r->model = r->name = r->fwVersion = r->ip = r->mac = r->ipv6 = decoy;
        QString* fields[] = {&r->model, &r->name, &r->fwVersion, &r->ip, &r->mac, &r->ipv6};
        if (column >= 3 && column <= 8)
            *fields[column - 3] = keys[i];
        else
            r->model = keys[i];
        records.append(r);
    }
    return records;
}

QStringList keysOf(const searchInfoList& records, int column)
{
    QStringList keys;
    for (const searchInfoPtr& r : records) {
        const QString* fields[] = {&r->model, &r->name, &r->fwVersion, &r->ip, &r->mac, &r->ipv6};
        // Reads the field that makeRecords filled, with the same fallback to model for columns
        // outside 3 to 8, such as 0 or 9.
        keys.append(column >= 3 && column <= 8 ? *fields[column - 3] : r->model);
    }
    return keys;
}
} // namespace

class TestDeviceTableSort : public QObject
{
    Q_OBJECT

private slots:
    void headerClick_data()
    {
        QTest::addColumn<int>("toggle");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("toggleAfter");
        QTest::addColumn<QStringList>("expected");

        const QStringList ips{"192.168.1.9", "10.0.0.5", "192.168.1.10", "9.9.9.9"};
        QTest::newRow("ipv4 ascending is text order")
            << 0 << 6 << 0 << ips << true << 1
            << QStringList{"10.0.0.5", "192.168.1.10", "192.168.1.9", "9.9.9.9"};
        QTest::newRow("ipv4 descending") << 1 << 6 << 0 << ips << true << 0
                                         << QStringList{"9.9.9.9", "192.168.1.9", "192.168.1.10", "10.0.0.5"};
        QTest::newRow("name: upper case first") << 0 << 4 << 0 << QStringList{"camera", "Zoom", "apple"}
                                                << true << 1 << QStringList{"Zoom", "apple", "camera"};
        QTest::newRow("model: empty first ascending")
            << 0 << 3 << 0 << QStringList{"B", "", "A"} << true << 1 << QStringList{"", "A", "B"};
        QTest::newRow("model: empty last descending")
            << 1 << 3 << 0 << QStringList{"", "B", "A"} << true << 0 << QStringList{"B", "A", ""};
        // "1.1" is a prefix of "1.10" and so comes first; "1.10" precedes "1.9" because the third
        // characters are '1' and '9'.
        QTest::newRow("version ascending") << 0 << 5 << 0 << QStringList{"1.10", "1.9", "1.1"} << true << 1
                                           << QStringList{"1.1", "1.10", "1.9"};
        // Toggle 5 shows that a value other than 0 or 1 counts as descending and that the result
        // is set to 0; computing 1 - toggle would leave -4.
        QTest::newRow("mac descending") << 5 << 7 << 0 << QStringList{"00:11", "ff:00", "0a:00"} << true << 0
                                        << QStringList{"ff:00", "0a:00", "00:11"};
        QTest::newRow("ipv6 ascending") << 0 << 8 << 0 << QStringList{"fe80::2", "", "2001:db8::1"} << true
                                        << 1 << QStringList{"", "2001:db8::1", "fe80::2"};
        QTest::newRow("No. ignored") << 0 << 0 << 0 << QStringList{"b", "a"} << false << 0
                                     << QStringList{"b", "a"};
        QTest::newRow("Status ignored")
            << 1 << 1 << 0 << QStringList{"b", "a"} << false << 1 << QStringList{"b", "a"};
        QTest::newRow("Progress ignored")
            << 0 << 2 << 0 << QStringList{"b", "a"} << false << 0 << QStringList{"b", "a"};
        QTest::newRow("busy ignored") << 0 << 6 << 40 << ips << false << 0 << ips;
        // Both the keys and the decoys run downwards here, so an ascending sort on one of the six
        // fields would swap the two records and show up.
        QTest::newRow("unknown column flips, sorts nothing")
            << 0 << 9 << 0 << QStringList{"b", "a"} << true << 1 << QStringList{"b", "a"};
        QTest::newRow("empty list flips") << 1 << 4 << 0 << QStringList{} << true << 0 << QStringList{};
    }

    void headerClick()
    {
        QFETCH(int, toggle);
        QFETCH(int, index);
        QFETCH(int, progress);
        QFETCH(QStringList, keys);
        QFETCH(bool, accepted);
        QFETCH(int, toggleAfter);
        QFETCH(QStringList, expected);

        searchInfoList records = makeRecords(index, keys);
        QCOMPARE(DeviceTableSort::headerClicked(index, progress, toggle, records), accepted);
        QCOMPARE(toggle, toggleAfter);
        QCOMPARE(keysOf(records, index), expected);
    }

    // One flag for the whole table: clicks on different columns keep alternating,
    // and an ignored click does not count.
    void toggleIsShared()
    {
        searchInfoList records;
        const QStringList models{"B", "A", "C"};
        const QStringList names{"x", "z", "y"};
        for (int i = 0; i < 3; ++i) {
            searchInfoPtr r = searchInfoPtr::create();
            r->model = models[i];
            r->name = names[i];
            records.append(r);
        }
        int toggle = 0;
        QVERIFY(DeviceTableSort::headerClicked(3, 0, toggle, records));
        QCOMPARE(keysOf(records, 3), (QStringList{"A", "B", "C"}));
        // The first click left the toggle at 1, so this first click on the name column already
        // sorts descending: z, y, x. It puts the toggle back to 0.
        QVERIFY(DeviceTableSort::headerClicked(4, 0, toggle, records));
        QCOMPARE(keysOf(records, 4), (QStringList{"z", "y", "x"}));
        // Progress 2 and the Status column are both refused and leave the toggle at 0, so the next
        // click on model sorts ascending again and ends with 1.
        QVERIFY(!DeviceTableSort::headerClicked(3, 2, toggle, records));
        QVERIFY(!DeviceTableSort::headerClicked(1, 0, toggle, records));
        QVERIFY(DeviceTableSort::headerClicked(3, 0, toggle, records));
        QCOMPARE(keysOf(records, 3), (QStringList{"A", "B", "C"}));
        QCOMPARE(toggle, 1);
    }

    // Sorting works on shared records: another list holding them keeps them intact.
    void sortKeepsOtherHolders()
    {
        searchInfoList window = makeRecords(3, {"b", "a"});
        const searchInfoList manager = window;
        int toggle = 0;
        QVERIFY(DeviceTableSort::headerClicked(3, 0, toggle, window));
        QCOMPARE(keysOf(manager, 3), (QStringList{"b", "a"}));
        // The same record is now first in one list and second in the other: the sort moved
        // pointers and copied no record.
        QCOMPARE(window[0].data(), manager[1].data());
    }
};

QTEST_APPLESS_MAIN(TestDeviceTableSort)
#include "tst_devicetablesort.moc"
