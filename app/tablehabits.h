#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class QAction;
class QLabel;
class QMenu;
class QPoint;

// The device table's desktop habits, through the item-view API alone so they
// hold for any view and model: Tab leaves the table (the arrow keys move in
// it), a text in words while it has no rows, and a context menu with the
// commissioning marks' switches, remembered in the settings.
class TableHabits : public QObject
{
    Q_OBJECT
public:
    explicit TableHabits(QAbstractItemView* view);

    // Shown in the middle of the view while it has no rows; empty: nothing.
    void setEmptyText(const QString& text);
    QString emptyText() const { return text; }
    // The text is on screen now (set, and the view has no rows).
    bool isEmptyTextShown() const;

    QMenu* contextMenu() const { return menu; }
    QAction* markProblemsAction() const { return markProblems; }
    QAction* listOtherNetworksAction() const { return listOtherNetworks; }

signals:
    // The user turned a switch; the settings hold the new value already.
    void marksProblemsChanged(bool on);
    void listsOtherNetworksChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void watchModel();
    void readSwitches();
    void showMenu(const QPoint& at);

    QAbstractItemView* view;
    QObject* watchedModel = nullptr;
    // Gone with the viewport, before the view's model, whose reset at the end still reaches us.
    QPointer<QLabel> label;
    QString text;
    QMenu* menu;
    QAction* markProblems;
    QAction* listOtherNetworks;
};
