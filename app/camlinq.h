#pragma once

#include "ui_camlinq.h"

#include <QWidget>

// The application's single top-level window.
class Camlinq : public QWidget, public Ui::Camlinq
{
    Q_OBJECT
public:
    explicit Camlinq(QWidget* parent = nullptr);
    ~Camlinq() override;
};
