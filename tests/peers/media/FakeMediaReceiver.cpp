#include "tests/peers/media/FakeMediaReceiver.h"

namespace mediapeer {

HRESULT FakeMediaReceiver::Login() { return m_manager->AddCommonDataSink(m_renderId, this); }

HRESULT FakeMediaReceiver::Logout() { return m_manager->RemoveCommonDataSink(m_renderId); }

HRESULT FakeMediaReceiver::Write(const std::vector<uint8_t>& payload) {
    return m_manager->Write(m_renderId, const_cast<unsigned char*>(payload.data()), uint32_t(payload.size()), nullptr);
}

HRESULT FakeMediaReceiver::NotifySessionEvent(int32_t event) { return m_inner->NotifySessionEvent(m_renderId, event); }

void FakeMediaReceiver::SetStopping(bool stopping) {
    std::lock_guard<std::mutex> g(m_lock);
    m_stopping = stopping;
}

std::deque<std::vector<uint8_t>> FakeMediaReceiver::TakeSent() {
    std::lock_guard<std::mutex> g(m_lock);
    std::deque<std::vector<uint8_t>> out;
    out.swap(m_sent);
    return out;
}

std::vector<std::pair<int32_t, uint32_t>> FakeMediaReceiver::Events() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_events;
}

HRESULT FakeMediaReceiver::OnCommonData(uint64_t, unsigned char* data, uint32_t length) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_stopping) return S_OK;
    if (data != nullptr) m_sent.emplace_back(data, data + length);
    return S_OK;
}

HRESULT FakeMediaReceiver::OnEventCb(CommmonEventType type, uint32_t value, uint64_t) {
    std::lock_guard<std::mutex> g(m_lock);
    m_events.emplace_back(int32_t(type), value);
    return S_OK;
}

}  // namespace mediapeer
