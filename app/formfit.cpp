#include "formfit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <cmath>

namespace
{

// The size the text needs, rounded up: rendering places glyphs at fractions
// of a pixel, and a rectangle rounded down cuts the last letter.
// The ink counts, not the advance: the full-width colon ends the labels with
// half an em of empty advance.
QSize labelNeed(const QLabel* label)
{
    const QFontMetricsF metrics(label->font());
    const int margin = 2 * (label->margin() + label->contentsMargins().left());
    return QSize(int(std::ceil(metrics.tightBoundingRect(label->text()).right())) + 1 + margin,
                 int(std::ceil(metrics.height())));
}

// The style sizes a group box's title by the rounded advance, and the title is
// drawn clipped to it: where glyphs land on fractions of a pixel, the last
// letter was cut ("Settin"). A little more room, nothing else changed.
class TitleRoomStyle : public QProxyStyle
{
public:
    explicit TitleRoomStyle(const QString& key) : QProxyStyle(key) {}
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control == CC_GroupBox && sub == SC_GroupBoxLabel && rect.isValid()) {
            if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
                const int need =
                    int(std::ceil(
                        QFontMetricsF(widget ? widget->font() : QFont()).horizontalAdvance(box->text))) +
                    2;
                if (rect.width() < need)
                    rect.setWidth(need);
            }
        }
        return rect;
    }
};

QSize radioNeed(const QRadioButton* radio)
{
    // The indicator and its spacing come from the style, the text from the font.
    QStyleOptionButton option;
    option.initFrom(radio);
    const QStyle* style = radio->style();
    const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                          style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
    const QFontMetricsF metrics(radio->font());
    return QSize(indicator + int(std::ceil(metrics.horizontalAdvance(radio->text()))) + 4,
                 int(std::ceil(metrics.height())));
}

// A neighbour the described rectangle touches already (the form has such
// one-pixel overlaps) does not count.
bool overlapsSibling(const QWidget* widget, const QRect& described, const QRect& rect)
{
    for (const QObject* child : widget->parentWidget()->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling && sibling != widget && !sibling->isWindow() && sibling->geometry().intersects(rect) &&
            !sibling->geometry().intersects(described))
            return true;
    }
    return false;
}

void grow(QWidget* widget, QSize need)
{
    // The described geometry is kept as the least.
    const QRect described = widget->property("camlinqDescribedGeometry").toRect().isValid()
                                ? widget->property("camlinqDescribedGeometry").toRect()
                                : widget->geometry();
    widget->setProperty("camlinqDescribedGeometry", described);
    need = need.expandedTo(described.size());
    if (need == described.size()) {
        widget->setGeometry(described);
        return;
    }
    QRect rect(described.topLeft(), need);
    // Taller: around the same middle line, so it stays level with its field.
    if (need.height() > described.height())
        rect.moveTop(described.center().y() - need.height() / 2);
    widget->setGeometry(described); // judged against the neighbours, not its own last size
    if (overlapsSibling(widget, described, rect)) {
        QRect leftward = rect;
        leftward.moveRight(described.right());
        if (leftward.left() >= 0 && !overlapsSibling(widget, described, leftward))
            rect = leftward;
    }
    widget->setMinimumSize(0, 0);
    widget->setGeometry(rect);
}

} // namespace

namespace FormFit
{

void growToText(QWidget* form)
{
    for (QLabel* label : form->findChildren<QLabel*>()) {
        // Empty, image or wrapping labels and those in layouts keep what they have.
        if (label->text().isEmpty() || label->wordWrap() || label->parentWidget()->layout())
            continue;
        grow(label, labelNeed(label));
    }
    for (QRadioButton* radio : form->findChildren<QRadioButton*>())
        if (!radio->parentWidget()->layout())
            grow(radio, radioNeed(radio));
    const QList<QGroupBox*> boxes = form->findChildren<QGroupBox*>();
    if (boxes.isEmpty())
        return;
    // One style for the form's boxes, the application's own underneath.
    auto* style = new TitleRoomStyle(QApplication::style()->objectName());
    style->setParent(form);
    for (QGroupBox* box : boxes)
        box->setStyle(style);
}

} // namespace FormFit
