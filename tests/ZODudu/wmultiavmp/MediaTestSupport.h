// Fakes for the media session, sender and receiver tests: a session manager that hands out ids
// and keeps every message sent, a stream business and a statistics reporter that record what
// they are told, a data sink, and the message builders of both forms.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "SendRecorder.h"
#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"

namespace mediatest {

// Creates sessions 1, 2, ... and keeps sends (SendRecorder), closes and session parameters.
class SessionManagerFake : public SendRecorder {
public:
    bool tcp = false;  // what GetSessionInfo says of every session

    uint16_t CreateSession2(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t) override {
        std::lock_guard<std::mutex> g(m_lock);
        return ++m_nextId;
    }
    HRESULT CloseSession(uint16_t id) override {
        std::lock_guard<std::mutex> g(m_lock);
        closed.push_back(id);
        return S_OK;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* info) override {
        info->bTcp = tcp ? 1 : 0;
        return S_OK;
    }
    HRESULT SetSessionParam(uint16_t, int32_t param, const char* value, int32_t length) override {
        std::lock_guard<std::mutex> g(m_lock);
        int32_t v = 0;
        if (length == 4) std::memcpy(&v, value, 4);
        params.push_back({param, v});
        return S_OK;
    }
    std::vector<uint16_t> closed;
    std::vector<std::pair<int32_t, int32_t>> params;

private:
    std::mutex m_lock;
    uint16_t m_nextId = 0;
};

class ZbpAvFake : public IZbpAv {
public:
    struct StreamEvent {
        std::string streamId;
        uint16_t width, height;
        int channelType, reportType;
        bool operator==(const StreamEvent&) const = default;
    };
    bool ProcessBusinessCmd(const char*, int, const rapidjson::Document&) override { return false; }
    void SetListener(IZbpAvListener*) override {}
    int NotifyStreamEvent(const char* streamId, unsigned short width, unsigned short height, int channelType,
                          int reportType) override {
        std::lock_guard<std::mutex> g(m);
        events.push_back({streamId, width, height, channelType, reportType});
        return 1;
    }
    int MediaRecvOperateRequest(unsigned char, const std::string&, const std::string&, const std::string&, bool,
                                const std::string&) override {
        return 0;
    }
    int MediaRecvPauseChangeRequest(unsigned char, const std::string&, const std::string&, const std::string&,
                                    const std::string&, bool) override {
        return 0;
    }
    int NotifyMediaSendResponse_Gw(unsigned char, const std::string&, const std::string&, const std::string&,
                                   bool) override {
        return 0;
    }
    int NotifyMediaSendResponse_Zbp(unsigned char result, const char*, bool) override {
        std::lock_guard<std::mutex> g(m);
        sendResponses.push_back(result);
        return 1;
    }
    std::mutex m;
    std::vector<StreamEvent> events;
    std::vector<int> sendResponses;
};

class DataSinkFake : public IMediaDataSink {
public:
    struct Unit {
        uint8_t mediaType, mediaId;
        std::vector<uint8_t> bytes;
        uint32_t userId;
        uint64_t userData;
    };
    void OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length, uint32_t userId,
                     uint64_t userData) override {
        std::lock_guard<std::mutex> g(m);
        units.push_back({mediaType, mediaId, std::vector<uint8_t>(data, data + length), userId, userData});
    }
    std::mutex m;
    std::vector<Unit> units;
};

using Bytes = std::vector<uint8_t>;

// A TLV message of that type with the given one-byte and byte-string elements.
inline Bytes Tlv(uint8_t type, std::vector<std::pair<uint8_t, Bytes>> elements = {}) {
    avqos_transfer::CTlvPacket p;
    p.PutZbUint8(wmultiavmp::SS_TAG_MSG_TYPE, type);
    for (auto& [tag, value] : elements) p.PutBytes(tag, value.data(), uint32_t(value.size()), false);
    p.Serialize();
    return Bytes(p.GetSerializedBuffer(), p.GetSerializedBuffer() + p.GetSerializedLength());
}

}  // namespace mediatest
