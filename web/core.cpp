#include "core.h"

#include "webanalytic.h"

Core::Core(WebAnalytic* analytic, Dispatch dispatch, QObject* parent)
    : QObject(parent), webAnalytic(analytic), dispatch(std::move(dispatch))
{
    connect(webAnalytic, &WebAnalytic::sendText, this, &Core::sendText);
}

void Core::receiveText(const QString& text)
{
    dispatch(WebAnalytic::paseFromHtml(text), this);
}
