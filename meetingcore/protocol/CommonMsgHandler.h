// CommonMsgHandler brings the events of the components the conference core starts (media
// login, screen-sharing viewer, client update, file service) and the core's own timer and
// join results to the main thread, and reports them to the core's IConfEventCallback.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/MsgHandler.h"

class IConfEventCallback;

class CommonMsgHandler : public MsgHandler {
public:
    // Registers with the hub; the callback may be null (events are then ignored).
    explicit CommonMsgHandler(IConfEventCallback* pCallback);
    // Unregisters from the hub.
    ~CommonMsgHandler() override;
    CommonMsgHandler(const CommonMsgHandler&) = delete;
    CommonMsgHandler& operator=(const CommonMsgHandler&) = delete;

    // Notify records (mode 5, this handler as user data) for message 203, 207 and 209.
    void GetAVMPNotify(WBASE_NOTIFY& notify);
    void GetVNCViewNotify(WBASE_NOTIFY& notify);
    void GetUpdateNotify(WBASE_NOTIFY& notify);
    // Any thread: posts (message id, event, parameter, data) through the hub. Returns 1 when
    // posted, 0 when the hub refused it.
    static int OnMsgCallback(uint32_t nMsgID, uint64_t event, int64_t param, uint32_t data, uint64_t userData);

    // Main thread: reports the message to the callback. Returns 1 when a callback was
    // called, 0 for a message this handler does not report or while the callback is cleared.
    int handleMsg(void* record) override;

    // Replaces the callback (null: later events are ignored).
    void SetConfEventCallback(IConfEventCallback* pCallback) { m_pCallback = pCallback; }

private:
    void FillNotify(WBASE_NOTIFY& notify, uint32_t nMsgID);
    IConfEventCallback* m_pCallback;
};
