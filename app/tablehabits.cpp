#include "tablehabits.h"

#include "search/commissioningsetting.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>

TableHabits::TableHabits(QAbstractItemView* view) : QObject(view), view(view)
{
    // A table that keeps Tab for its cells is a trap for the keyboard: the
    // form below could not be reached. The arrow keys still move in it.
    view->setTabKeyNavigation(false);

    label = new QLabel(view->viewport());
    label->setObjectName("emptyTableText");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::Text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    view->viewport()->installEventFilter(this);

    menu = new QMenu(view);
    menu->setObjectName("tableMenu");
    markProblems = menu->addAction(tr("Mark problems"));
    markProblems->setCheckable(true);
    listOtherNetworks = menu->addAction(tr("List cameras of other networks"));
    listOtherNetworks->setCheckable(true);
    connect(markProblems, &QAction::triggered, this, [this](bool on) {
        CommissioningSetting::setMarksProblems(on);
        emit marksProblemsChanged(on);
    });
    connect(listOtherNetworks, &QAction::triggered, this, [this](bool on) {
        CommissioningSetting::setListsOtherNetworks(on);
        emit listsOtherNetworksChanged(on);
    });
    connect(menu, &QMenu::aboutToShow, this, &TableHabits::readSwitches);
    readSwitches();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &TableHabits::showMenu);
    watchModel();
}

void TableHabits::readSwitches()
{
    // The environment wins over the settings file: then the entry shows its
    // value and cannot be turned.
    markProblems->setChecked(CommissioningSetting::marksProblems());
    markProblems->setEnabled(!CommissioningSetting::marksProblemsFromEnvironment());
    listOtherNetworks->setChecked(CommissioningSetting::listsOtherNetworks());
    listOtherNetworks->setEnabled(!CommissioningSetting::listsOtherNetworksFromEnvironment());
}

void TableHabits::showMenu(const QPoint& at)
{
    menu->popup(view->viewport()->mapToGlobal(at));
}

void TableHabits::setEmptyText(const QString& newText)
{
    text = newText;
    if (label)
        label->setText(text);
    refresh();
}

bool TableHabits::isEmptyTextShown() const
{
    return label && label->isVisible();
}

void TableHabits::watchModel()
{
    QAbstractItemModel* model = view->model();
    if (model == watchedModel)
        return;
    if (watchedModel)
        disconnect(watchedModel, nullptr, this, nullptr);
    watchedModel = model;
    if (!model)
        return;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &TableHabits::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &TableHabits::refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TableHabits::refresh);
}

void TableHabits::refresh()
{
    if (!label)
        return;
    // A view given another model meanwhile is followed from here on.
    watchModel();
    const bool empty = !view->model() || view->model()->rowCount(view->rootIndex()) == 0;
    label->setGeometry(view->viewport()->rect().adjusted(8, 8, -8, -8));
    label->setVisible(empty && !text.isEmpty());
}

bool TableHabits::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        refresh();
    return QObject::eventFilter(watched, event);
}
