// A session manager that keeps every message handed to Send, for tests of what the media code
// writes. Send answers with a result the test chooses (0 by default); refused messages are not
// kept. Safe to call from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/StandaloneSessionManager.h"

namespace mediatest {

class SendRecorder : public zmtest::StandaloneSessionManager {
public:
    struct Message {
        uint16_t session = 0;
        std::vector<uint8_t> bytes;
    };

    std::atomic<HRESULT> result{S_OK};

    HRESULT Send(uint16_t sessionId, unsigned char* data, uint32_t length) override {
        const HRESULT hr = result.load();
        if (hr != S_OK) return hr;
        std::lock_guard<std::mutex> g(m_mutex);
        m_messages.push_back(Message{sessionId, std::vector<uint8_t>(data, data + length)});
        return S_OK;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }

    std::vector<Message> Messages() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_messages;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_messages.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Message> m_messages;
};

}  // namespace mediatest
