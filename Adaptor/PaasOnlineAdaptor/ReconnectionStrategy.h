// The reconnection policy the app hands to the platform login object: always go on
// reconnecting (the app itself only reports every hundredth failure in a row, see
// PaasOnlineAdaptor).
#pragma once

#include <cstdint>

#include "onlinemanager/IPaasOnline.h"

class ReconnectionStrategy : public onlinemanager::IReconnectionStrategy {
public:
    // The one instance every adaptor hands out: never freed, since the presence client may still
    // ask a strategy it has just been told to forget.
    static ReconnectionStrategy& shared() {
        static ReconnectionStrategy* strategy = new ReconnectionStrategy;
        return *strategy;
    }

    // 1: reconnect now. Stateless: any thread.
    int32_t QueryReconnect() override { return kReconnect; }
    int32_t QueryRelogin() override { return kReconnect; }
};
