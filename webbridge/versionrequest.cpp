/*
 * Asks the update flow for a check on the page's behalf and turns the flow's signals into page
 * messages. Results arrive by signal, so they go out through webAnalytic and the request's own
 * reply is left unused.
 */
#include "versionrequest.h"

#include "update/downloadmanager.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

VersionRequest::VersionRequest(UpdateFlow* update, WebAnalytic* page, QObject* parent)
    : PageRequest(page, parent), update(update)
{
    connect(update, &UpdateFlow::checked, this, &VersionRequest::checked);
    connect(update, &UpdateFlow::checkFailed, this, &VersionRequest::checkFailed);
    connect(update, &UpdateFlow::downloadFailed, this, &VersionRequest::downloadFailed);
}

void VersionRequest::handle(const WebRequest&, const Reply&)
{
    update->check(UpdateFlow::PageCheck);
}

// The flow reports who asked as a set of flags, and a result without PageCheck among them is not
// passed to the page.
void VersionRequest::checked(UpdateFlow::Requesters who, const UpdateFlow::Answer& answer)
{
    // A server that announces no release has nothing to say to the page.
    if (!who.testFlag(UpdateFlow::PageCheck) || !answer.announced)
        return;
    // The version travels only with a 1; a 0 carries an empty text.
    if (answer.newer)
        webAnalytic->sendIsNeedUpdate(1, answer.version);
    else
        webAnalytic->sendIsNeedUpdate(0, QString());
}

void VersionRequest::checkFailed(UpdateFlow::Requesters who, int reason)
{
    if (who.testFlag(UpdateFlow::PageCheck) && reason == DownloadManager::ConfigFail)
        webAnalytic->sendFailCase(WebFailCase::DownloadCfgFail);
}

void VersionRequest::downloadFailed(UpdateFlow::Requesters told, int reason)
{
    // Two reasons, a failed archive and one that is not authentic, reach the page as the same fail
    // case.
    if (told.testFlag(UpdateFlow::PageCheck) &&
        (reason == DownloadManager::ArchiveFail || reason == DownloadManager::ArchiveNotAuthentic))
        webAnalytic->sendFailCase(WebFailCase::DownloadZipFail);
}
