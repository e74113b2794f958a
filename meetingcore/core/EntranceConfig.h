// The entrance configuration request: before anything else, ask the server behind the log-in
// address which platform it is, which version it runs and where its configuration centre is
// (request 1000, reply 1100) on a session of its own. The session's events come through the
// entrance-configuration processor (11), which the session handler picks for the session id
// registered with it. Main thread only.
//
// Results to the listener: OnEntranceConfigRep with the reply's values; OnEntranceConfigFailed
// with -1 (reply without platform type or configuration-centre address), 4098 (the session
// could not be made) or 4099 (the session closed). The session stays open until Done/Cancel.
#pragma once

#include <cstdint>

#include "meetingcore/core/IAction.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/records/ConfRecords.h"

class SessionEventProcessor;

class IEntranceConfigNotify {
public:
    virtual ~IEntranceConfigNotify() = default;
    virtual void OnEntranceConfigFailed(int reason) = 0;
    virtual void OnEntranceConfigRep(const char* platformType, const char* version, const char* configCenterAddr,
                                     const HostResolve& resolve) = 0;
};

class EntranceConfig : public IConfEventCallback, public IAction {
public:
    EntranceConfig() = default;
    ~EntranceConfig() override;
    EntranceConfig(const EntranceConfig&) = delete;
    EntranceConfig& operator=(const EntranceConfig&) = delete;

    int StartRequestEntranceConfig(IEntranceConfigNotify* listener);
    int CancelRequestEntranceConfig() { return Cancel(); }
    int RequestEntranceConfigDone() { return Done(); }

    int Cancel() override { return Done(); }
    // Closes the session still recorded, stops listening and forgets the listener.
    int Done() override;
    int Excute() override { return DoRequestEntranceConfig(); }

    void OnSessionCreated(uint16_t wSessionID) override;
    void OnSessionCreateFailed(uint16_t wSessionID) override;
    void OnSessionClosed(uint16_t wSessionID) override;
    void OnEntranceConfigRep(const char* szPlatformType, const char* szVersion, const char* szConfigCenterAddr,
                             const HostResolve& resolve) override;

    uint16_t GetSessionID() const { return m_wSessionID; }
    // The listener of the request under way; null once it was done or cancelled.
    IEntranceConfigNotify* GetListener() const { return m_pListener; }

private:
    int DoRequestEntranceConfig();
    // Closes the recorded session (if any) and forgets it and its registration.
    void CloseSession();
    static SessionEventProcessor* Processor();

    IEntranceConfigNotify* m_pListener = nullptr;
    uint16_t m_wSessionID = 0;
};
