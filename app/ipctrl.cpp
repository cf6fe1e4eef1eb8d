/*
 * Joins four one-octet line edits into a single address entry in which the focus moves by itself.
 * The event filter sees each key before its field does: separators and cursor keys at a field's
 * edge move the focus at once, while other keys emit signalTextChanged. That signal is queued, so
 * slotTextChanged judges the text after the key took effect and moves on when the octet is full.
 */
#include "ipctrl.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>

IPCtrl::IPCtrl(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 1, 0);

    // 0..255 without leading zeros, so "0" and any three digits finish an octet.
    const QRegExp octet("^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$", Qt::CaseSensitive);

    // The entry's background is white whatever the theme: a dark palette's
    // light text would vanish on it, so the text colours are pinned as well.
    const QString fieldText = "QLineEdit { color: black; selection-color: white;"
                              " selection-background-color: #3a6ea5; }"
                              " QLineEdit:disabled { color: #808080; }";
    const QString dotText = "QLabel { color: black; } QLabel:disabled { color: #808080; }";

    for (int i = 0; i < 4; ++i) {
        QLineEdit* edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        QFont font = edit->font();
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        edit->setFont(font);
        edit->installEventFilter(this);
        edit->setValidator(new QRegExpValidator(octet, edit));
        edit->setStyleSheet(fieldText);
        lineEdits[i] = edit;

        layout->addWidget(edit, 1);
        if (i < 3) {
            auto* dot = new QLabel(".", this);
            dot->setStyleSheet(dotText);
            layout->addWidget(dot, 0);
        }
    }
    setMaximumWidth(200);

    // Queued: the slot must see the field after the key has been applied.
    connect(this, &IPCtrl::signalTextChanged, this, &IPCtrl::slotTextChanged, Qt::QueuedConnection);
}

std::array<unsigned char, 4> IPCtrl::getIP() const
{
    std::array<unsigned char, 4> ip{};
    // An empty field converts to 0, so a cleared entry reads as 0.0.0.0. The validator keeps typed
    // values within 0..255, so the cast loses nothing.
    for (int i = 0; i < 4; ++i)
        ip[i] = static_cast<unsigned char>(lineEdits[i]->text().toInt());
    return ip;
}

void IPCtrl::setIP(std::array<unsigned char, 4> ip)
{
    for (int i = 0; i < 4; ++i)
        lineEdits[i]->setText(QString::number(ip[i]));
}

void IPCtrl::setFieldName(const QString& name)
{
    setAccessibleName(name);
    for (int i = 0; i < 4; ++i)
        lineEdits[i]->setAccessibleName(tr("%1, part %2 of 4").arg(name).arg(i + 1));
}

void IPCtrl::clear()
{
    for (QLineEdit* edit : lineEdits)
        edit->clear();
}

bool IPCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        int i = -1;
        for (int k = 0; k < 4; ++k) {
            if (watched == lineEdits[k])
                i = k;
        }
        if (i >= 0) {
            QLineEdit* edit = lineEdits[i];
            const auto* key = static_cast<QKeyEvent*>(event);
            const int len = edit->text().length();
            switch (key->key()) {
            case Qt::Key_Comma:
            case Qt::Key_Period:
                // The separator still reaches the field that was left, where the validator refuses
                // it.
                moveNextLineEdit(i);
                break;
            case Qt::Key_0:
                if (edit->text().isEmpty() || edit->text() == "0") {
                    // The zero is set here and the same key then reaches this field, but "00"
                    // fails the validator, so the text stays "0". In a field holding "10" this
                    // branch is skipped, and the queued slot moves on once the text is "100".
                    edit->setText("0");
                    moveNextLineEdit(i);
                }
                emit signalTextChanged(edit);
                break;
            case Qt::Key_Backspace:
                // Tested before the field handles the key: at position 0 there is nothing to its
                // left to delete, so the focus goes back instead.
                if (edit->text().isEmpty() || edit->cursorPosition() == 0)
                    movePrevLineEdit(i);
                break;
            case Qt::Key_Left:
                if (edit->cursorPosition() == 0)
                    movePrevLineEdit(i);
                break;
            case Qt::Key_Right:
                if (edit->text().isEmpty() || edit->cursorPosition() == len)
                    moveNextLineEdit(i);
                break;
            default:
                emit signalTextChanged(edit);
                break;
            }
        }
    }
    // The field still handles every key itself.
    return QFrame::eventFilter(watched, event);
}

void IPCtrl::slotTextChanged(QLineEdit* pEdit)
{
    // The last field is left out because nothing follows it. Typing 1, 9, 2 moves on after the 2;
    // after 2, 5 a 6 is refused, the length stays 2 and so does the focus. The cursor test
    // prevents a jump while a digit in the middle is edited.
    for (int i = 0; i < 3; ++i) {
        if (pEdit != lineEdits[i])
            continue;
        const QString text = pEdit->text();
        if ((text.length() == 3 && pEdit->cursorPosition() == 3) || text == "0") {
            lineEdits[i + 1]->setFocus(Qt::OtherFocusReason);
            lineEdits[i + 1]->selectAll();
        }
        return;
    }
}

void IPCtrl::movePrevLineEdit(int index)
{
    if (index < 1 || index > 3)
        return;
    QLineEdit* prev = lineEdits[index - 1];
    prev->setFocus(Qt::OtherFocusReason);
    // The cursor goes to the end, so repeated Backspace or Left continues through the previous
    // octet.
    prev->setCursorPosition(prev->text().length());
}

void IPCtrl::moveNextLineEdit(int index)
{
    if (index < 0 || index > 2)
        return;
    QLineEdit* next = lineEdits[index + 1];
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    // With everything selected, the next digit replaces the old octet. The selection also leaves
    // the cursor at the end, so another Right moves on again.
    next->selectAll();
}
