/*
 * Drives an IPCtrl widget from outside, by key clicks and through its public calls, and checks the
 * text, focus, selection and cursor of its four line edits. Before each test init() builds and
 * activates a new widget, and cleanup() deletes it afterwards. The helpers find the line edits as
 * children of that shared widget, so they work only between those two calls. The validator and key
 * tests are table driven: a _data slot fills the rows and the slot of the same name runs once per
 * row.
 */
#include "ipctrl.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QtTest>

// Array of unsigned char as a test value.
using Octets = std::array<unsigned char, 4>;
Q_DECLARE_METATYPE(Octets)

class TestIPCtrl : public QObject
{
    Q_OBJECT

private:
    // Set by init() and reset by cleanup(). The helpers use it without a null check, so they must
    // not be called outside a running test.
    IPCtrl* ctrl = nullptr;

    // Index in this list serves as octet position, left to right. That relies on findChildren()
    // returning the fields in the order the widget created them.
    QList<QLineEdit*> fields() const { return ctrl->findChildren<QLineEdit*>(); }

    // Gives -1 when nothing has the focus or when the focused widget is not one of the fields: the
    // cast or the lookup then finds no match.
    int focusedIndex() const
    {
        return fields().indexOf(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    }

    // Types into whatever field has the focus, letting the queued
    // auto-advance run between keys as it does for a real user.
    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            // The focus is looked up again for each key because the key before may have moved it.
            // With "1927" the first three digits go to one field and the 7 to the next.
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            // These three characters stand for keys, so a row cannot type them as text. Anything
            // else is sent as a Latin-1 character.
            if (c == 'B')
                QTest::keyClick(target, Qt::Key_Backspace);
            else if (c == '<')
                QTest::keyClick(target, Qt::Key_Left);
            else if (c == '>')
                QTest::keyClick(target, Qt::Key_Right);
            else
                QTest::keyClick(target, c.toLatin1());
            QCoreApplication::processEvents();
        }
    }

private slots:

    // The entry keeps its white background under a dark theme: its text and
    // dots must stay dark on it, enabled or not.
    void readableUnderDarkPalette_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void readableUnderDarkPalette()
    {
        QFETCH(bool, enabled);
        // The palette belongs to the whole application, so it is kept here and put back at the
        // end; otherwise later tests would run with the dark colours.
        const QPalette saved = QApplication::palette();
        QPalette dark;
        // All three colour groups are set, because the disabled row draws from a different group
        // than the enabled one.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
            dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            // Both text colours are lighter than the limit used for counting below: 0xc0 is grey
            // 192 and white is 255, against 170. An entry that took its text colour from this
            // palette would yield no dark pixels from its digits.
            dark.setColor(group, QPalette::Text,
                          group == QPalette::Disabled ? QColor(0xc0, 0xc0, 0xc0) : Qt::white);
            dark.setColor(group, QPalette::WindowText,
                          group == QPalette::Disabled ? QColor(0xc0, 0xc0, 0xc0) : Qt::white);
        }
        QApplication::setPalette(dark);
        {
            QWidget host;
            IPCtrl entry(&host);
            // Sets the background alone and leaves the text colour to the entry, which is what the
            // test is about.
            entry.setStyleSheet("background-color: white");
            entry.setGeometry(0, 0, 200, 31);
            // Three digits in every octet give the first field plenty of pixels to count.
            entry.setIP({188, 188, 188, 188});
            entry.setEnabled(enabled);
            host.resize(220, 40);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            const QImage image = entry.grab().toImage();
            // Text pixels: clearly darker than the white background.
            auto darkPixels = [&image](int x0, int x1) {
                // Counts over the full height of the image, from column x0 up to but not including
                // x1.
                int count = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = x0; x < x1; ++x)
                        if (qGray(image.pixel(x, y)) < 170)
                            ++count;
                return count;
            };
            QLineEdit* first = entry.findChildren<QLineEdit*>().first();
            QLabel* dot = entry.findChildren<QLabel*>().first();
            // Two columns are left out on each side so that whatever borders the field is not
            // counted as text. The dot is tiny, so two dark pixels are enough for it.
            QVERIFY2(darkPixels(first->x() + 2, first->x() + first->width() - 2) > 20,
                     "octet text invisible");
            QVERIFY2(darkPixels(dot->x(), dot->x() + dot->width()) > 1, "dot invisible");
        }
        QApplication::setPalette(saved);
    }
    void init()
    {
        ctrl = new IPCtrl;
        ctrl->show();
        // Keyboard focus exists only in an active window, so without this and the wait below
        // focusWidget() would not give the key tests a field to type into.
        QApplication::setActiveWindow(ctrl);
        QVERIFY(QTest::qWaitForWindowActive(ctrl));
    }

    void cleanup()
    {
        delete ctrl;
        ctrl = nullptr;
    }

    void layout()
    {
        QCOMPARE(fields().size(), 4);
        QStringList dots;
        for (QLabel* label : ctrl->findChildren<QLabel*>())
            dots << label->text();
        // Comparing the whole list also proves that there are exactly three labels, one between
        // each pair of fields.
        QCOMPARE(dots, QStringList({".", ".", "."}));
        QCOMPARE(ctrl->maximumWidth(), 200);
        QCOMPARE(ctrl->frameShape(), QFrame::StyledPanel);
        QCOMPARE(ctrl->frameShadow(), QFrame::Sunken);
        for (QLineEdit* f : fields()) {
            QVERIFY(!f->hasFrame());
            QCOMPARE(f->alignment(), Qt::AlignCenter);
        }
    }

    void validator_data()
    {
        QTest::addColumn<QString>("text");
        // False means anything but Acceptable. A row does not tell whether the validator calls the
        // text invalid or merely incomplete.
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("0") << "0" << true;
        QTest::newRow("9") << "9" << true;
        QTest::newRow("10") << "10" << true;
        QTest::newRow("199") << "199" << true;
        QTest::newRow("249") << "249" << true;
        QTest::newRow("255") << "255" << true;
        QTest::newRow("256") << "256" << false;
        QTest::newRow("260") << "260" << false;
        QTest::newRow("leading zero") << "01" << false;
        QTest::newRow("00") << "00" << false;
        QTest::newRow("1000") << "1000" << false;
        QTest::newRow("letter") << "a" << false;
        QTest::newRow("minus") << "-1" << false;
    }

    void validator()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        for (QLineEdit* f : fields()) {
            // validate() takes the text and position by reference and may change them, so each
            // field gets its own copy.
            QString t = text;
            int pos = 0;
            QCOMPARE(f->validator()->validate(t, pos) == QValidator::Acceptable, acceptable);
        }
    }

    void getSetClear()
    {
        ctrl->setIP({192, 168, 0, 255});
        QStringList texts;
        for (QLineEdit* f : fields())
            texts << f->text();
        QCOMPARE(texts, QStringList({"192", "168", "0", "255"}));
        QCOMPARE(ctrl->getIP(), Octets({192, 168, 0, 255}));

        // The octet cleared here was 0, and an empty field reads as 0 too, so the address stays
        // the same.
        fields()[2]->clear();
        QCOMPARE(ctrl->getIP(), Octets({192, 168, 0, 255}));
        fields()[3]->setText("7");
        QCOMPARE(ctrl->getIP(), Octets({192, 168, 0, 7}));

        ctrl->clear();
        for (QLineEdit* f : fields())
            QVERIFY(f->text().isEmpty());
        QCOMPARE(ctrl->getIP(), Octets({0, 0, 0, 0}));
    }

    // keys: digits and punctuation as typed; B = Backspace, < = Left, > = Right.
    void keys_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("startField");
        QTest::addColumn<int>("startCursor"); // -1: end of text
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("focusField");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("cursor");

        const QStringList empty{"", "", "", ""};
        // The third digit completes the octet. The field it moves to is selected whole, with the
        // cursor at the end of "168", which is 3.
        QTest::newRow("three digits move on and select")
            << QStringList({"", "168", "", ""}) << 0 << -1 << "192" << QStringList({"192", "168", "", ""})
            << 1 << "168" << 3;
        // 192 and 168 each move on at their third digit, the 0 moves on by itself, and 11 is left
        // in the last field with the cursor at 2.
        QTest::newRow("whole address")
            << empty << 0 << -1 << "192168011" << QStringList({"192", "168", "0", "11"}) << 3 << "" << 2;
        QTest::newRow("dot moves on")
            << empty << 0 << -1 << "1." << QStringList({"1", "", "", ""}) << 1 << "" << 0;
        QTest::newRow("comma moves on")
            << empty << 1 << -1 << "12," << QStringList({"", "12", "", ""}) << 2 << "" << 0;
        QTest::newRow("dot in last field stays") << QStringList({"1", "2", "3", "4"}) << 3 << -1 << "."
                                                 << QStringList({"1", "2", "3", "4"}) << 3 << "" << 1;
        QTest::newRow("zero completes an octet")
            << empty << 0 << -1 << "0" << QStringList({"0", "", "", ""}) << 1 << "" << 0;
        // The second 0 is not added to the text, yet it still moves the focus on.
        QTest::newRow("zero after zero") << QStringList({"0", "", "", ""}) << 0 << -1 << "0"
                                         << QStringList({"0", "", "", ""}) << 1 << "" << 0;
        // A 0 completes an octet only as its first digit. After the 1 it makes 10, which could
        // still grow to 100, so the focus stays.
        QTest::newRow("zero inside a number")
            << empty << 0 << -1 << "10" << QStringList({"10", "", "", ""}) << 0 << "" << 2;
        // The 6 is dropped because 256 is above 255, which leaves "25" and the cursor at 2.
        QTest::newRow("256 is refused")
            << empty << 0 << -1 << "256" << QStringList({"25", "", "", ""}) << 0 << "" << 2;
        // The 5 goes in after the 1 and gives 152. The cursor is then at 2, not at the end, so the
        // full octet does not move on.
        QTest::newRow("three digits mid-text do not move")
            << QStringList({"12", "", "", ""}) << 0 << 1 << "5" << QStringList({"152", "", "", ""}) << 0 << ""
            << 2;
        // Moving on selects "168", so the 7 replaces it instead of being added to it.
        QTest::newRow("typing replaces a selected octet")
            << QStringList({"", "168", "", ""}) << 0 << -1 << "1927" << QStringList({"192", "7", "", ""}) << 1
            << "" << 1;
        QTest::newRow("backspace in empty field moves back to the end")
            << QStringList({"10", "", "", ""}) << 1 << -1 << "B" << QStringList({"10", "", "", ""}) << 0 << ""
            << 2;
        // The key that moves back deletes nothing: "10" and "5" both stay.
        QTest::newRow("backspace at start moves back") << QStringList({"10", "5", "", ""}) << 1 << 0 << "B"
                                                       << QStringList({"10", "5", "", ""}) << 0 << "" << 2;
        QTest::newRow("backspace deletes inside a field")
            << QStringList({"10", "25", "", ""}) << 1 << -1 << "B" << QStringList({"10", "2", "", ""}) << 1
            << "" << 1;
        QTest::newRow("backspace in first field stays") << empty << 0 << -1 << "B" << empty << 0 << "" << 0;
        QTest::newRow("left at start moves back") << QStringList({"1", "22", "", ""}) << 1 << 0 << "<"
                                                  << QStringList({"1", "22", "", ""}) << 0 << "" << 1;
        QTest::newRow("left inside stays") << QStringList({"1", "22", "", ""}) << 1 << -1 << "<"
                                           << QStringList({"1", "22", "", ""}) << 1 << "" << 1;
        // Arriving by the Right key selects the next octet, as auto-advance does.
        QTest::newRow("right at end moves on") << QStringList({"1", "22", "", ""}) << 0 << -1 << ">"
                                               << QStringList({"1", "22", "", ""}) << 1 << "22" << 2;
        QTest::newRow("right in empty field moves on") << empty << 2 << -1 << ">" << empty << 3 << "" << 0;
        QTest::newRow("right inside stays") << QStringList({"12", "", "", ""}) << 0 << 0 << ">"
                                            << QStringList({"12", "", "", ""}) << 0 << "" << 1;
        QTest::newRow("right in last field stays") << QStringList({"", "", "", "9"}) << 3 << -1 << ">"
                                                   << QStringList({"", "", "", "9"}) << 3 << "" << 1;
    }

    void keys()
    {
        QFETCH(QStringList, start);
        QFETCH(int, startField);
        QFETCH(int, startCursor);
        QFETCH(QString, keys);
        QFETCH(QStringList, texts);
        QFETCH(int, focusField);
        QFETCH(QString, selected);
        QFETCH(int, cursor);

        for (int i = 0; i < 4; ++i)
            fields()[i]->setText(start[i]);
        QLineEdit* first = fields()[startField];
        first->setFocus();
        // Focus has to arrive before the cursor is placed, since gaining it can select the text
        // and move the cursor. Setting the position afterwards also drops such a selection.
        QTRY_COMPARE(focusedIndex(), startField);
        first->setCursorPosition(startCursor < 0 ? first->text().length() : startCursor);

        type(keys);

        QStringList now;
        for (QLineEdit* f : fields())
            now << f->text();
        QCOMPARE(now, texts);
        // Compared before the selection and cursor, which are read from the field expected to have
        // the focus.
        QCOMPARE(focusedIndex(), focusField);
        QCOMPARE(fields()[focusField]->selectedText(), selected);
        QCOMPARE(fields()[focusField]->cursorPosition(), cursor);
    }
};

QTEST_MAIN(TestIPCtrl)
#include "tst_ipctrl.moc"
