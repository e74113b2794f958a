// What the coded-video proxy suites share: a renderer that records what it is asked to draw, the
// media receiver's callbacks as fakes, the owner's notification, and version-1 streams made by the
// encoding processor of the encoder thread (x264 for one layer, OpenH264 for SVC), with the
// layers of one picture joined behind the base layer's header as the receiver hands them on.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ZODudu/WAVDevice/ICommonDataSink.h"
#include "ZODudu/WAVDevice/IReversedDataCb.h"
#include "ZODudu/WVideo/Render/RenderBase.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoEncProcessor.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WTime.h"
#include "tests/support/VideoSignals.h"
#include "tests/third/VCodecWrapper/CodecTestUtil.h"

namespace codedtest {

using Bytes = std::vector<uint8_t>;

// What a recording renderer saw; outlives the renderer, which its proxy deletes.
struct RenderLog {
    std::mutex mutex;
    std::vector<Bytes> draws;
    std::vector<tagBITMAPINFOHEADER> formats;
    int releases = 0;
    size_t Draws() {
        std::lock_guard<std::mutex> lock(mutex);
        return draws.size();
    }
    Bytes Draw(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return draws.at(i);
    }
};

class RecordingRender : public wvideo::RenderBase {
public:
    explicit RecordingRender(std::shared_ptr<RenderLog> log) : m_log(std::move(log)) {}
    bool Init(void*) override { return true; }
    void Draw(unsigned char* data, unsigned int length) override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->draws.emplace_back(data, data + length);
    }
    void Release() override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        ++m_log->releases;
    }
    bool SetSourceFormat(const tagBITMAPINFOHEADER& format) override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_inFormat = format;
        m_log->formats.push_back(format);
        return true;
    }
    void SetRenderWnd(void*) override {}
    void SetDisplayMode(int) override {}
    void GetDrawRect(tagRECT* rect) override { *rect = tagRECT{0, 0, 64, 48}; }
    void GetWinRect(tagRECT*) override {}
    void GetDisplayRect(tagRECT*) override {}
    void GetMonitorSize(double*, double*) override {}
    void GetVideoOrg(tagPOINT* point) override {
        point->x = 3;
        point->y = 4;
    }
    void GetDisplayOrg(tagPOINT*) override {}

private:
    std::shared_ptr<RenderLog> m_log;
};

struct Reversed : IReversedDataCb {
    struct Stamp {
        uint32_t ts, delay;
        int32_t value;
        uint32_t at;  // test clock
    };
    struct Size {
        uint32_t width, height;
        bool svc;
    };
    std::mutex mutex;
    std::vector<Stamp> stamps;
    std::vector<Size> sizes;
    std::atomic<int> keyRequests{0};
    HRESULT OnReverseTimestamp(uint32_t ts, uint32_t delay, int32_t value) override {
        std::lock_guard<std::mutex> lock(mutex);
        stamps.push_back({ts, delay, value, WBASELIB::GetTickCount()});
        return 0;
    }
    HRESULT OnReverseForceEncodeVideoKeyframe() override {
        ++keyRequests;
        return 0;
    }
    HRESULT OnReverseVideoEncChanged(uint32_t width, uint32_t height, bool svc) override {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back({width, height, svc});
        return 0;
    }
};

struct Sink : ICommonDataSink {
    std::atomic<int> firstPresented{0};
    std::atomic<int> other{0};
    HRESULT OnCommonData(uint64_t, unsigned char*, uint32_t) override { return 0; }
    HRESULT OnEventCb(CommmonEventType type, uint32_t value, uint64_t param) override {
        if (type == COMMON_EVENT_FIRST_PRESENTED && value == 1 && param == 0) {
            ++firstPresented;
        } else {
            ++other;
        }
        return 0;
    }
};

struct OwnerEvents {
    std::atomic<int> newPicture{0};
    std::atomic<int64_t> lastParam{-1};
    static int OnEvent(uint32_t, uint64_t event, int64_t param, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<OwnerEvents*>(user);
        if (event == 4097) ++self->newPicture;
        self->lastParam = param;
        return 1;
    }
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &OnEvent;
        n.nMsgID = 9;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }
};

// The layers of one encoder output joined: the base layer with its header, then the payload of
// every other layer (their 8-byte headers dropped).
inline Bytes JoinLayers(const Video_Code_Frame2& out) {
    Bytes joined;
    for (int l = 0; l < 8; ++l) {
        if (out.nOutDataLen[l] <= 0) continue;
        const uint8_t* p = out.pOutBuf[l];
        const size_t skip = l == 0 ? 0 : VideoFrameHeaderV1::kSize;
        if (size_t(out.nOutDataLen[l]) <= skip) continue;
        joined.insert(joined.end(), p + skip, p + out.nOutDataLen[l]);
    }
    return joined;
}

// One outgoing stream: pictures in, version-1 frames out, on the calling thread.
class Stream {
public:
    Stream(uint32_t width, uint32_t height, int frameRate = 15, bool svc = false)
        : m_width(width), m_height(height) {
        Video_Encoder_Param p = codectest::EncoderParam(1, frameRate, 600000);
        if (svc) {
            p.cSvc = 1;
            p.cTemporalLayerNum = 1;
            p.cSpatialLayerNum = 2;
            p.cQualityLayerNum = 1;
            p.svcInfo.wWidth[0] = uint16_t(width / 2), p.svcInfo.wHeight[0] = uint16_t(height / 2);
            p.svcInfo.dwBitrate[0] = 200000;
            p.svcInfo.wWidth[1] = uint16_t(width), p.svcInfo.wHeight[1] = uint16_t(height);
            p.svcInfo.dwBitrate[1] = 600000;
        }
        m_processor.SetEncOneFrameDuration(unsigned(frameRate));
        m_open = m_processor.SetParam(codectest::Format(int(width), int(height)), p, &m_codecId);
        for (int i = 0; i < 8; ++i) m_outputs.emplace_back(WVideo::CVideoEncoderThread::kOutputBytes >> (2 * i));
    }
    bool Open() const { return m_open; }

    // Picture i of the moving sequence, encoded; forceKey asks for a key frame.
    Bytes Encode(uint32_t i, bool forceKey = false) { return EncodePicture(Picture(i), forceKey); }
    Bytes EncodePicture(zmtest::I420Picture picture, bool forceKey) {
        Video_Code_Frame2 frame{};
        for (int l = 0; l < 8; ++l) {
            frame.pOutBuf[l] = m_outputs[size_t(l)].data();
            frame.nOutDataLen[l] = int32_t(m_outputs[size_t(l)].size());
        }
        frame.pData = picture.bytes.data();
        frame.nDataLen = uint32_t(picture.bytes.size());
        frame.bKeyFrame = forceKey ? 1 : 0;
        if (!m_processor.Process(frame)) return {};
        return JoinLayers(frame);
    }
    zmtest::I420Picture Picture(uint32_t i) const { return codectest::MovingPicture(m_width, m_height, i); }

private:
    uint32_t m_width, m_height;
    WVideo::CVideoEncProcessor m_processor;
    int m_codecId = 0;
    bool m_open = false;
    std::vector<Bytes> m_outputs;
};

inline bool IsKey(const Bytes& frame) {
    VideoFrameHeaderV1 h;
    return VideoFrameHeaderV1::Read(frame.data(), frame.size(), &h) && h.KeyFrame();
}

inline zmtest::I420Picture AsPicture(const Bytes& bytes, uint32_t width, uint32_t height) {
    zmtest::I420Picture p = zmtest::MakeI420(width, height);
    if (bytes.size() == p.bytes.size()) p.bytes = bytes;
    return p;
}

}  // namespace codedtest
