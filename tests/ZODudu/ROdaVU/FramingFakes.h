// Test doubles around the screen-share framing: a writer whose answers are scripted and that
// keeps every message it was given, a reader that records its calls, and the module's log bound
// to a capture (the allocator and the loopback doubles are in FramingLoopback.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "support/CaptureLogMgr.h"
#include "tests/ZODudu/ROdaVU/FramingLoopback.h"

namespace vnctest {

using Bytes = std::vector<uint8_t>;

// Answers each message with the next scripted status (0 once the script is used up) and keeps
// a copy of every message, whatever it answered.
class FakeWriter : public vncmp::IVncMPMsgWriter {
public:
    std::deque<HRESULT> answers;
    std::vector<Bytes> messages;
    std::vector<HRESULT> answered;
    bool keepCopies = true;
    int keyFrameEvents = 0;
    int firstFrameEvents = 0;

    HRESULT OnProcessRFBData(const uint8_t* data, uint32_t length) override {
        HRESULT hr = 0;
        if (!answers.empty()) {
            hr = answers.front();
            answers.pop_front();
        }
        if (keepCopies) {
            messages.emplace_back(data, data + length);
            answered.push_back(hr);
        }
        return hr;
    }
    int32_t OnKeyFrameEvent() override { return ++keyFrameEvents; }
    int32_t OnRenderFirstFrameEvent() override { return ++firstFrameEvents; }
};

class RecordingReader : public vncmp::IVncMPMsgReader {
public:
    std::vector<std::string> calls;
    std::vector<Bytes> blocks;
    std::vector<const uint8_t*> blockPointers;
    HRESULT status = 7;

    HRESULT OnHostRep(const _GUID& room, uint32_t userId, uint16_t result, uint8_t version) override {
        return Record("HostRep " + Guid(room) + " " + std::to_string(userId) + " " + std::to_string(result) + " " +
                      std::to_string(version));
    }
    HRESULT OnHostBye(const _GUID& room, uint32_t userId) override {
        return Record("HostBye " + Guid(room) + " " + std::to_string(userId));
    }
    HRESULT OnViewRep(const _GUID& room, uint32_t viewerId, uint32_t hostId, uint16_t result) override {
        return Record("ViewRep " + Guid(room) + " " + std::to_string(viewerId) + " " + std::to_string(hostId) + " " +
                      std::to_string(result));
    }
    HRESULT OnViewBye(const _GUID& room, uint32_t viewerId, uint32_t hostId) override {
        return Record("ViewBye " + Guid(room) + " " + std::to_string(viewerId) + " " + std::to_string(hostId));
    }
    HRESULT OnData(const uint8_t* data, uint32_t length) override {
        blocks.emplace_back(data, data + length);
        blockPointers.push_back(data);
        return Record("Data " + std::to_string(length));
    }
    HRESULT OnFeedBack(uint16_t viewers, uint16_t weak, uint16_t delay, uint16_t flow) override {
        return Record("FeedBack " + std::to_string(viewers) + " " + std::to_string(weak) + " " + std::to_string(delay) +
                      " " + std::to_string(flow));
    }
    void OnDataLost(uint16_t seq) override { Record("Lost " + std::to_string(seq)); }

private:
    HRESULT Record(std::string call) {
        calls.push_back(std::move(call));
        return status;
    }
    static std::string Guid(const _GUID& g) {
        char text[40];
        std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[7]);
        return text;
    }
};

// Binds the module's log to a capture for the life of the object.
class LogBinding {
public:
    zmtest::CaptureLogMgr log;
    LogBinding() {
        vncmp::g_vnc_logger_id.store(zmtest::CaptureLogMgr::kLoggerId);
        vncmp::g_vnc_log_mgr.store(&log);
    }
    ~LogBinding() {
        vncmp::g_vnc_log_mgr.store(nullptr);
        vncmp::g_vnc_logger_id.store(0);
    }
};

// A block whose bytes tell their position, so misplaced or lost bytes show.
inline Bytes PatternBlock(uint32_t length, uint32_t salt = 0) {
    Bytes b(length);
    for (uint32_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>((i * 131u + i / 251u + salt) & 0xFF);
    return b;
}

struct DataHeader {
    uint16_t id, seq;
    uint8_t count, index;
};
inline DataHeader ReadHeader(const Bytes& m) {
    return DataHeader{static_cast<uint16_t>(m[0] | (m[1] << 8)), static_cast<uint16_t>(m[2] | (m[3] << 8)), m[4], m[5]};
}

// A data packet as a peer would send it.
inline Bytes DataPacket(uint16_t seq, uint8_t count, uint8_t index, const Bytes& payload) {
    Bytes m(6 + payload.size());
    m[0] = 0x04;
    m[1] = 0x13;
    m[2] = static_cast<uint8_t>(seq);
    m[3] = static_cast<uint8_t>(seq >> 8);
    m[4] = count;
    m[5] = index;
    std::copy(payload.begin(), payload.end(), m.begin() + 6);
    return m;
}

}  // namespace vnctest
