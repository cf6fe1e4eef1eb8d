#include "aboutdlg.h"

#include "formfit.h"
#include "update/updateversion.h"

#include <QCloseEvent>
#include <QShortcut>

#include <cmath>

namespace
{
const double readable = 4.5;

double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

AboutDlg::AboutDlg(QWidget* parent, double scale) : QWidget(parent)
{
    Q_UNUSED(scale);
    setupUi(this);
    FormFit::growToText(this);
    setWindowTitle(tr("About"));
    setMinimumSize(343, 388);
    setMaximumSize(343, 388);
    label_Version->setText(UpdateVersion::current);
    connect(btnCheckUpdate, &QPushButton::clicked, this, &AboutDlg::checkUpdate);
    // Esc closes it, as it closes any dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    loadNotice();
    textBrowser->installEventFilter(this);
}

double AboutDlg::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void AboutDlg::loadNotice()
{
    // The notice sets no colours of its own; only the link colour, which the
    // HTML reader takes from the application's palette at reading time, is
    // given here, from the browser's palette.
    const QPalette palette = textBrowser->palette();
    const QColor base = palette.color(QPalette::Base);
    QColor link = palette.color(QPalette::Link);
    if (contrast(link, base) < readable)
        link = palette.color(QPalette::Text);
    textBrowser->document()->setDefaultStyleSheet(QString("a { color: %1; }").arg(link.name()));
    textBrowser->reload();
}

bool AboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A theme switched while the program runs; the browser's own palette is
    // the one that is drawn, and it changes after the dialog's.
    if (watched == textBrowser && event->type() == QEvent::PaletteChange)
        loadNotice();
    return QWidget::eventFilter(watched, event);
}

void AboutDlg::closeEvent(QCloseEvent* event)
{
    // Closing only hides it; the window shows the same dialog again.
    event->ignore();
    hide();
}
