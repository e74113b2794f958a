// The table of session-event processors: one per conference state, and one (index 11) for
// the entrance-configuration session. The group room and both room switches (7, 8, 9) share
// the main room's processor (6). Processors are made on first request, with no callback, and
// live as long as the table. As the session handler's router it hands out the entrance
// processor for the entrance-configuration session and otherwise the processor of the state
// controller's current state. Main thread only.
#pragma once

#include <map>

#include "meetingcore/protocol/IConfCoreHost.h"

class ConfStateController;
class IConfEventCallback;
class SessionEventProcessor;

class EventProcessorMgr : public ISessionEventRouter {
public:
    // The index of the entrance-configuration session's processor.
    static constexpr int ENTRANCE_CONFIG_PROCESSOR = 11;

    EventProcessorMgr() = default;
    ~EventProcessorMgr();
    EventProcessorMgr(const EventProcessorMgr&) = delete;
    EventProcessorMgr& operator=(const EventProcessorMgr&) = delete;

    // Never null.
    SessionEventProcessor* GetEventProcessor(int nState);
    // Clears the callback of every processor made so far whose callback it is (a receiver
    // going away), so that no later event reaches it.
    void ForgetCallback(const IConfEventCallback* pCallback);

    // The controller whose current state picks the processor of an event (null: state 0).
    void SetStateController(ConfStateController* pController) { m_pStateController = pController; }
    SessionEventProcessor* GetSessionEventProcessor(bool entranceSession) override;

private:
    ConfStateController* m_pStateController = nullptr;
    std::map<int, SessionEventProcessor*> m_processors;
};
