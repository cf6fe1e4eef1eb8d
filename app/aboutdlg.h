#pragma once

#include "ui_aboutdlg.h"

#include <QWidget>

class QCloseEvent;
class QEvent;

// Name, version and legal notice, and the button that starts a manual update check.
class AboutDlg : public QWidget, public Ui::AboutDlg
{
    Q_OBJECT
public:
    // scale is accepted for the callers' sake and has no effect.
    AboutDlg(QWidget* parent, double scale);

    // WCAG contrast ratio of two colours, 1 to 21.
    static double contrast(const QColor& a, const QColor& b);

signals:
    void checkUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The notice in the palette's colours; links in the palette's link colour
    // unless that is unreadable on the palette's base (as in many dark themes).
    void loadNotice();
};
