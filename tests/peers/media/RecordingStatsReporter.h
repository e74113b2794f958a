// A media statistics reporter (IZbpMds) that keeps what the media code reports to it: the playback
// stalls, the first-view records and the last round-trip report (as one line of text). Every other
// operation answers 0; GetMonitor hands out nothing. It takes no lock: a test reads it once the
// reporting calls are over.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"

namespace zmpeer {

class RecordingStatsReporter : public IZbpMds {
public:
    // One OnCartonStats call.
    struct Carton {
        std::string id;
        uint8_t mediaType;
        uint32_t start, duration;
        bool flag;
    };

    HRESULT Initialize(avcore::IZbpConnection*, IMultiAVMP*, IAudioDevice*, IVideoRenderManager*,
                       IVideoRenderManager*, IComponentFactory*) override {
        return 0;
    }
    HRESULT Uninitialize() override { return 0; }
    HRESULT SetLocalInfo(const char*, const char*) override { return 0; }
    HRESULT GetMonitor(void**) override { return 0; }
    HRESULT AddSendMedia(uint8_t, const char*, IVideoDevice*) override { return 0; }
    HRESULT AddRecvMedia(uint8_t, const char*, uint32_t, const char*) override { return 0; }
    HRESULT RemoveMedia(uint8_t, const char*, bool) override { return 0; }
    HRESULT OnFirstViewStats(const char* stream, uint8_t type, uint32_t t1, uint32_t t2, uint32_t t3, uint32_t t4,
                             uint32_t t5) override {
        firstViews.push_back(std::string(stream) + "/" + std::to_string(type));
        firstViewTimes.push_back({t1, t2, t3, t4, t5});
        return 0;
    }
    HRESULT OnCartonStats(const char* id, uint8_t type, uint32_t start, uint32_t duration, bool flag) override {
        cartons.push_back({id, type, start, duration, flag});
        return 0;
    }
    // Kept as "stream totalRtt decBuf count [rtt,rtt,...] user seq".
    HRESULT OnP2pRttMsg(const char* streamId, uint32_t totalRtt, uint32_t decBuf, uint8_t count, uint16_t* rtts,
                        const char* userId, uint32_t seq) override {
        rttLine = std::string(streamId) + " " + std::to_string(totalRtt) + " " + std::to_string(decBuf) + " " +
                  std::to_string(count) + " [";
        for (uint8_t i = 0; i < count; ++i) rttLine += std::to_string(rtts[i]) + (i + 1 < count ? "," : "");
        rttLine += "] " + std::string(userId) + " " + std::to_string(seq);
        return 0;
    }
    HRESULT AddMonitorStreamInfo(uint32_t, const char*, uint8_t, const char*, uint8_t, uint32_t,
                                 IVideoDevice*) override {
        return 0;
    }
    HRESULT RmvMonitorStreamInfo(uint32_t) override { return 0; }
    HRESULT ClearMonitorStreamInfo(uint32_t) override { return 0; }

    std::vector<Carton> cartons;
    std::vector<std::string> firstViews;  // stream id / media type
    std::vector<std::array<uint32_t, 5>> firstViewTimes;
    std::string rttLine;
};

}  // namespace zmpeer
