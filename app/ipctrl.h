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
