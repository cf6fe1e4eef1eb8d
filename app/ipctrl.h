#pragma once

#include <QFrame>

#include <array>

class QLineEdit;

// IPv4 address entry: four octet fields separated by dots.
class IPCtrl : public QFrame
{
    Q_OBJECT
public:
    explicit IPCtrl(QWidget* parent = nullptr);

    std::array<unsigned char, 4> getIP() const;
    void setIP(std::array<unsigned char, 4> ip);
    void clear();
    // Names the entry and its four fields for screen readers ("IP Address", "IP Address, part 1 of 4", ...).
    void setFieldName(const QString& name);
    QLineEdit* octetField(int index) const { return lineEdits[index]; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void signalTextChanged(QLineEdit* pEdit);

public slots:
    void slotTextChanged(QLineEdit* pEdit);

private:
    void movePrevLineEdit(int index);
    void moveNextLineEdit(int index);

    QLineEdit* lineEdits[4];
};
