#include "camlinq.h"

Camlinq::Camlinq(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
}

Camlinq::~Camlinq() = default;
