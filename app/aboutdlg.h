#pragma once

#include "ui_aboutdlg.h"

#include <QWidget>

class QCloseEvent;

// Name, version and legal notice, and the button that starts a manual update check.
class AboutDlg : public QWidget, public Ui::AboutDlg
{
    Q_OBJECT
public:
    // scale is accepted for the callers' sake and has no effect.
    AboutDlg(QWidget* parent, double scale);

signals:
    void checkUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;
};
