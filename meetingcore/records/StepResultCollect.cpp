#include "meetingcore/records/StepResultCollect.h"

#include <sys/time.h>

namespace meetingcore {

namespace {
const char* const kStepNames[] = {
    "meetingFront", "auth",          "meetingInside",    "front",     "front_connect", "front_user",
    "front_room",   "front_room_list", "meeting",        "meeting_connect", "meeting_login",
    "meeting_complete", "media",     "file_mgr",         "whieteboard", "local_audio", "local_video",
};
}  // namespace

const char* StepResultCollect::GetStepName(int32_t step) {
    if (step < 0 || step >= static_cast<int32_t>(sizeof(kStepNames) / sizeof(kStepNames[0])))
        return nullptr;
    return kStepNames[step];
}

StepTime StepResultCollect::Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return StepTime{tv.tv_sec, tv.tv_usec};
}

void StepResultCollect::Enable(bool enable) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_bEnabled = enable;
}

bool StepResultCollect::IsEnabled() const {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_bEnabled;
}

void StepResultCollect::StepStart(StepType step) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bEnabled)
        return;
    StepResult& record = m_mapStep[step];
    record.result = 0;
    record.start = Now();
    record.end = StepTime{};
}

bool StepResultCollect::AddStep(StepType step) {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_mapStep.emplace(step, StepResult{}).second;
}

void StepResultCollect::StepComplete(StepType step, int result) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bEnabled)
        return;
    auto it = m_mapStep.find(step);
    if (it == m_mapStep.end())
        return;
    it->second.result = result;
    it->second.end = Now();
}

bool StepResultCollect::GetStep(StepType step, StepResult& out) const {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_mapStep.find(step);
    if (it == m_mapStep.end())
        return false;
    out = it->second;
    return true;
}

void StepResultCollect::Clear() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_mapStep.clear();
}

StepResultCollect& GetStepResultCollect() {
    static StepResultCollect steps;
    return steps;
}

}  // namespace meetingcore
