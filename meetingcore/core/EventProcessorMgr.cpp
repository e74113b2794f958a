#include "meetingcore/core/EventProcessorMgr.h"

#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/protocol/SessionEventProcessor.h"

EventProcessorMgr::~EventProcessorMgr() {
    for (auto& entry : m_processors) delete entry.second;
    m_processors.clear();
}

SessionEventProcessor* EventProcessorMgr::GetEventProcessor(int nState) {
    if (nState == 7 || nState == 8 || nState == 9) nState = 6;
    SessionEventProcessor*& processor = m_processors[nState];
    if (!processor) processor = new SessionEventProcessor(nullptr);
    return processor;
}

void EventProcessorMgr::ForgetCallback(const IConfEventCallback* pCallback) {
    if (pCallback == nullptr) return;
    for (auto& entry : m_processors)
        if (entry.second->GetConfEventCallback() == pCallback) entry.second->SetConfEventCallback(nullptr);
}

SessionEventProcessor* EventProcessorMgr::GetSessionEventProcessor(bool entranceSession) {
    if (entranceSession)
        return GetEventProcessor(ENTRANCE_CONFIG_PROCESSOR);
    return GetEventProcessor(m_pStateController != nullptr ? static_cast<int>(m_pStateController->getCurState())
                                                           : static_cast<int>(ConfState_None));
}
