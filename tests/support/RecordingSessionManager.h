// A session manager that keeps every message handed to Send, for tests of code that writes
// conference messages. Sessions listed with AddSession accept data and report their transport
// information; any other id (0 included) is refused with E_FAIL, as the real manager does.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "tests/support/StandaloneSessionManager.h"

namespace zmtest {

class RecordingSessionManager : public StandaloneSessionManager {
public:
    struct Frame {
        uint16_t session = 0;
        std::vector<unsigned char> bytes;
    };

    void AddSession(uint16_t id, uint32_t remoteIP = 0, uint16_t remotePort = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        SESSIONINFO info;
        info.dwRemoteIP = remoteIP;
        info.wRemotePort = remotePort;
        m_sessions[id] = info;
    }

    HRESULT Send(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sessions.count(wSessionID) == 0)
            return E_FAIL;
        m_frames.push_back(Frame{wSessionID, std::vector<unsigned char>(pData, pData + dwLength)});
        return S_OK;
    }

    // Makes GetSessionInfo fail for every session, as for a session that is not up yet.
    void FailSessionInfo(bool fail) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failInfo = fail;
    }

    HRESULT GetSessionInfo(uint16_t wSessionID, SESSIONINFO* pInfo) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pInfo == nullptr)
            return E_POINTER;
        if (m_failInfo)
            return E_FAIL;
        auto it = m_sessions.find(wSessionID);
        if (it == m_sessions.end())
            return E_FAIL;
        *pInfo = it->second;
        return S_OK;
    }

    std::vector<Frame> Frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }

    // The XML text a frame carries, unpacked with zlib directly; "<bad frame>" when the frame
    // is not a well-formed plain or zlib frame.
    static std::string Text(const Frame& frame) {
        const std::vector<unsigned char>& b = frame.bytes;
        if (b.empty())
            return "<bad frame>";
        if (b[0] == 0)
            return std::string(b.begin() + 1, b.end());
        if (b[0] != 1)
            return "<bad frame>";
        std::string out(0x10000, '\0');
        uLongf len = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len, b.data() + 1, b.size() - 1) != Z_OK)
            return "<bad frame>";
        out.resize(len);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::map<uint16_t, SESSIONINFO> m_sessions;
    std::vector<Frame> m_frames;
    bool m_failInfo = false;
};

}  // namespace zmtest
