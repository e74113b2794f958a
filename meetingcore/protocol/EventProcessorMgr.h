// The table of session-event processors: one per conference state, and one (index 11) for
// the entrance-configuration session. The group room and both room switches (7, 8, 9) share
// the main room's processor (6). Processors are made on first request, with no callback, and
// live as long as the table. Main thread only.
#pragma once

#include <map>

class SessionEventProcessor;

class EventProcessorMgr {
public:
    // The index of the entrance-configuration session's processor.
    static constexpr int ENTRANCE_CONFIG_PROCESSOR = 11;

    EventProcessorMgr() = default;
    ~EventProcessorMgr();
    EventProcessorMgr(const EventProcessorMgr&) = delete;
    EventProcessorMgr& operator=(const EventProcessorMgr&) = delete;

    // Never null.
    SessionEventProcessor* GetEventProcessor(int nState);

private:
    std::map<int, SessionEventProcessor*> m_processors;
};
