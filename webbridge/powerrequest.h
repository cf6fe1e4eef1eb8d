#pragma once

#include "pagerequest.h"

#include <QString>

class PowerOnFlow;
class SearchBackend;

// "SetPower": powers a camera on (switching off is refused); the power flow's
// outcomes reach the page as they come.
class PowerRequest : public PageRequest
{
    Q_OBJECT
public:
    // `backend` (not owned) outlives the handler.
    PowerRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent);

    void handle(const WebRequest& request) override;

private slots:
    void setPowerStatus(QString ip, QString mac, int status);
    void receiveViscaState(int status);

private:
    SearchBackend* backend;
    PowerOnFlow* powerFlow = nullptr;
};
