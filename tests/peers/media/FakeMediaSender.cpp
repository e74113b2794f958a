#include "tests/peers/media/FakeMediaSender.h"

namespace mediapeer {

void FakeMediaSender::Attach(IVideoEncSource* source) {
    m_source = source;
    if (m_source) m_source->AddDataSink(this, kUserValue);
}

void FakeMediaSender::Detach() {
    if (m_source) m_source->RemoveDataSink(this);
    m_source = nullptr;
}

HRESULT FakeMediaSender::Up() { return m_source ? m_source->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_CREATED) : E_FAIL; }

HRESULT FakeMediaSender::Down() { return m_source ? m_source->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_CLOSED) : E_FAIL; }

HRESULT FakeMediaSender::Deliver(const std::vector<uint8_t>& bytes) {
    if (!m_source) return E_FAIL;
    std::vector<uint8_t> copy = bytes;  // the host must not keep the caller's bytes
    return m_source->OnSenderNotify(copy.data(), uint32_t(copy.size()), ENC_SOURCE_NOTIFY_DATA);
}

HRESULT FakeMediaSender::SendReady() { return m_source ? m_source->OnSenderNotify(nullptr, 0, ENC_SOURCE_NOTIFY_SEND) : E_FAIL; }

void FakeMediaSender::SetWindowFull(bool full) {
    std::lock_guard<std::mutex> g(m_lock);
    m_full = full;
}

std::deque<std::vector<uint8_t>> FakeMediaSender::Take() {
    std::lock_guard<std::mutex> g(m_lock);
    std::deque<std::vector<uint8_t>> out;
    out.swap(m_packets);
    return out;
}

size_t FakeMediaSender::Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_packets.size();
}

uint32_t FakeMediaSender::Calls() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
}

uint32_t FakeMediaSender::Refused() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_refused;
}

bool FakeMediaSender::AllUserValuesZero() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_userZero;
}

HRESULT FakeMediaSender::OnVideoData(uint64_t userData, unsigned char* data, uint32_t length, bool) {
    std::lock_guard<std::mutex> g(m_lock);
    m_calls++;
    m_userZero = m_userZero && userData == 0;
    if (m_full) {
        m_refused++;
        return static_cast<HRESULT>(0x8000000A);
    }
    m_packets.emplace_back(data, data + length);
    return 0;
}

}  // namespace mediapeer
