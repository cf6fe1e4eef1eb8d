/*
 * Relays text both ways between the web channel and WebAnalytic, keeping no text itself.
 */
#include "core.h"

#include "webanalytic.h"

Core::Core(WebAnalytic* analytic, QObject* parent) : QObject(parent), webAnalytic(analytic)
{
    connect(webAnalytic, &WebAnalytic::sendText, this, &Core::sendText);
}

void Core::receiveText(const QString& text)
{
    webAnalytic->paseFromHtml(text);
}
