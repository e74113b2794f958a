#include "meetingcore/protocol/EventProcessorMgr.h"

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
