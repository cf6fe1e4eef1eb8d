// The window's and the About box's looks at any scale and under any palette:
// every label shows its whole text, and the licence text is readable on its
// background in light and dark palettes. Run at several scales (CMake).
#include "aboutdlg.h"
#include "camlinq.h"
#include "tests/common/fakesearchbackend.h"
#include "tests/common/uihooks.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <cmath>

namespace
{
// WCAG 2 relative luminance and contrast, written out here on purpose.
double luminance(const QColor& c)
{
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
double contrast(const QColor& a, const QColor& b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A dark theme as qt5ct's "darker" makes one: light text on dark grey, the stock dark-blue link.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor("#353535"));
    p.setColor(QPalette::WindowText, QColor("#e0e0e0"));
    p.setColor(QPalette::Base, QColor("#2a2a2a"));
    p.setColor(QPalette::AlternateBase, QColor("#424242"));
    p.setColor(QPalette::Text, QColor("#e0e0e0"));
    p.setColor(QPalette::Button, QColor("#454545"));
    p.setColor(QPalette::ButtonText, QColor("#e0e0e0"));
    p.setColor(QPalette::Link, QColor("#0000ff"));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor("#808080"));
    return p;
}
} // namespace

class TestWindowLook : public QObject
{
    Q_OBJECT

    FakeSearchBackend backend;
    UiHooks ui;
    Camlinq* window = nullptr;

private slots:
    void initTestCase()
    {
        FakeSearchBackend::Hooks hooks;
        hooks.queryNetCardList = [] {
            return netCardInfoList{netCardInfoPtr(new netCardInfo{"Ethernet: eth0", "10.77.0.1"})};
        };
        backend.hooks = hooks;
        window = new Camlinq(&backend, ui);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        qInfo("scale %s, font DPI %s, device pixel ratio %g", qgetenv("QT_SCALE_FACTOR").constData(),
              qgetenv("QT_FONT_DPI").constData(), window->devicePixelRatioF());
    }

    void cleanupTestCase() { delete window; }

    // Every title and label of both forms holds its text; none is pushed onto a neighbour.
    void textsFit_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("window") << "window";
        QTest::newRow("about") << "about";
    }
    void textsFit()
    {
        QFETCH(QString, form);
        QWidget* root = form == "window" ? static_cast<QWidget*>(window) : window->aboutDialog();
        int checked = 0;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || label->wordWrap() || label->parentWidget()->layout())
                continue;
            const QFontMetricsF metrics(label->font());
            const QRect room = label->contentsRect();
            // The ink of the text (a full-width colon ends in empty advance).
            const double ink = metrics.tightBoundingRect(label->text()).right();
            QVERIFY2(ink <= room.width() && metrics.height() <= room.height() + 0.5,
                     qPrintable(QString("%1 \"%2\": %3 x %4 in %5 x %6")
                                    .arg(label->objectName(), label->text())
                                    .arg(ink)
                                    .arg(metrics.height())
                                    .arg(room.width())
                                    .arg(room.height())));
            // Grown, it covers no neighbour its described rectangle left free.
            const QRect described = label->property("camlinqDescribedGeometry").toRect();
            QVERIFY(described.isValid());
            for (QWidget* sibling :
                 label->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (sibling != label && label->geometry().intersects(sibling->geometry()) &&
                    !described.intersects(sibling->geometry()))
                    QFAIL(qPrintable(label->objectName() + " overlaps " + sibling->objectName()));
            ++checked;
        }
        for (QGroupBox* box : root->findChildren<QGroupBox*>()) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.textAlignment = box->alignment();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            const QFontMetricsF metrics(box->font());
            QVERIFY2(metrics.horizontalAdvance(box->title()) <= title.width(),
                     qPrintable(QString("%1 \"%2\": %3 in %4")
                                    .arg(box->objectName(), box->title())
                                    .arg(metrics.horizontalAdvance(box->title()))
                                    .arg(title.width())));
            ++checked;
        }
        QVERIFY(checked >= (form == "window" ? 11 : 5));
    }

    // The licence text and its links against the browser's base, as used and as drawn.
    void aboutContrast_data()
    {
        QTest::addColumn<QPalette>("palette");
        QStyle* fusion = QStyleFactory::create("Fusion");
        QTest::newRow("light") << fusion->standardPalette();
        QTest::newRow("dark") << darkPalette();
        delete fusion;
    }
    void aboutContrast()
    {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        AboutDlg* about = window->aboutDialog();
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTextBrowser* browser = about->textBrowser;
        const QColor base = browser->viewport()->palette().color(QPalette::Base);
        QCOMPARE(base, palette.color(QPalette::Base));
        int fragments = 0, links = 0;
        for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                const QColor text = format.foreground().style() == Qt::NoBrush
                                        ? browser->palette().color(QPalette::Text)
                                        : format.foreground().color();
                QVERIFY2(contrast(text, base) >= 4.5,
                         qPrintable(QString("\"%1\": %2 on %3")
                                        .arg(it.fragment().text().left(30), text.name(), base.name())));
                ++fragments;
                links += format.isAnchor();
            }
        }
        QVERIFY(fragments > 10);
        QVERIFY(links > 0);

        // As drawn: the strongest text pixel stands out from the background as the text does.
        const QImage image = browser->viewport()->grab().toImage();
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), base));
        QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
        // The other texts of the box, on the window colour.
        for (QLabel* label : about->findChildren<QLabel*>())
            QVERIFY(contrast(label->palette().color(label->foregroundRole()),
                             label->palette().color(QPalette::Window)) >= 4.5);
        about->hide();
    }
};

int main(int argc, char** argv)
{
    // As the program does: the fixed form scales as a whole.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    TestWindowLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_look.moc"
