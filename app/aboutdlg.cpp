#include "aboutdlg.h"

#include "update/updateversion.h"

#include <QCloseEvent>
#include <QShortcut>

AboutDlg::AboutDlg(QWidget* parent, double scale) : QWidget(parent)
{
    Q_UNUSED(scale);
    setupUi(this);
    setWindowTitle(tr("About"));
    setMinimumSize(343, 388);
    setMaximumSize(343, 388);
    label_Version->setText(UpdateVersion::current);
    connect(btnCheckUpdate, &QPushButton::clicked, this, &AboutDlg::checkUpdate);
    // Esc closes it, as it closes any dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void AboutDlg::closeEvent(QCloseEvent* event)
{
    // Closing only hides it; the window shows the same dialog again.
    event->ignore();
    hide();
}
