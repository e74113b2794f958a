// Encoder sources for media-sender tests: a video source (camera or screen-share host) and an
// audio source that record every call and hand encoded units with the devices' V1 headers to
// their registered sinks on the caller's thread (Produce). The video source's next frame is a
// key frame after ForceEncodeVideoKeyFrame; its bit rate is what the sender set last. Sinks are
// called without the source's lock, so a sink removed meanwhile may get one more unit.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WAVDevice/IEncSource.h"

namespace fakeav {

// Unit builders: payload bytes follow the header and ext extension bytes (0 to 7).
std::vector<uint8_t> VideoUnitV1(unsigned codecId, bool keyFrame, unsigned width, unsigned height,
                                 uint32_t timestamp, const std::vector<uint8_t>& payload, unsigned ext = 0);
// durationIndex: 0 10 ms, 1 20 ms, 2 40 ms, 3 60 ms.
std::vector<uint8_t> AudioUnitV1(unsigned codecId, unsigned durationIndex, uint32_t timestamp,
                                 const std::vector<uint8_t>& payload, unsigned ext = 0);

class FakeVideoEncSource : public IVideoEncSource {
public:
    struct Notice {
        uint32_t code;
        std::vector<uint8_t> data;
    };

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) override;
    HRESULT RemoveDataSink(IVideoDataSink* sink) override;
    HRESULT SetParam(const Video_Param*) override { return S_OK; }
    HRESULT GetParam(Video_Param* param) override;
    HRESULT SetEncSourceValue(uint64_t) override { return S_OK; }
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;
    HRESULT SetVideoBitRate(uint32_t bitsPerSecond) override;
    HRESULT EnableSvcEncode(bool enable) override;
    HRESULT SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) override;
    HRESULT OnSenderNotify(unsigned char* data, uint32_t length, uint32_t code) override;
    HRESULT ForceEncodeVideoKeyFrame() override;

    // Hands one frame (payload of that size, timestamp advancing 40 ms a frame) to every sink;
    // returns the unit handed on.
    std::vector<uint8_t> Produce(size_t payloadBytes);
    // Hands the given bytes as they are (for bad units).
    void Deliver(std::vector<uint8_t> unit, bool keyFrame);

    size_t SinkCount();
    IVideoEncoderChange* Listener();
    std::vector<Notice> Notices();
    uint32_t BitRate() const { return bitRate.load(); }
    int KeyFrameRequests() const { return keyRequests.load(); }
    std::vector<uint32_t> BitRates();
    std::vector<std::pair<uint16_t, uint16_t>> WindowSizes();

    std::atomic<int> refs{1};
    std::atomic<uint32_t> bitRate{0};
    std::atomic<int> keyRequests{0};
    std::atomic<int> svc{-1};
    unsigned width = 640, height = 360;
    int32_t encoderBitRate = 512000, encoderFrameRate = 25;
    uint32_t minBitRate = 64000, maxBitRate = 2000000;  // the range told to a new listener

private:
    std::mutex m_lock;
    std::vector<std::pair<IVideoDataSink*, uint64_t>> m_sinks;
    IVideoEncoderChange* m_listener = nullptr;
    std::vector<Notice> m_notices;
    std::vector<uint32_t> m_bitRates;
    std::vector<std::pair<uint16_t, uint16_t>> m_windowSizes;
    bool m_forceKey = true;  // the first frame is a key frame
    uint32_t m_timestamp = 0;
};

class FakeAudioEncSource : public IAudioEncSource {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userData) override;
    HRESULT RemoveDataSink(IAudioDataSink* sink) override;
    HRESULT SetParam(int32_t id, void* value, int32_t size) override;
    HRESULT GetParam(int32_t, void*, int32_t) override { return E_FAIL; }
    HRESULT SetEncSourceValue(bool) override { return S_OK; }

    // Hands one 20 ms codec-2 unit with a payload of that size to every sink; returns it.
    std::vector<uint8_t> Produce(size_t payloadBytes);
    void Deliver(std::vector<uint8_t> unit);
    size_t SinkCount();
    std::vector<uint32_t> BitRates();

    std::atomic<int> refs{1};

private:
    std::mutex m_lock;
    std::vector<std::pair<IAudioDataSink*, uint64_t>> m_sinks;
    std::vector<uint32_t> m_bitRates;
    uint32_t m_timestamp = 0;
};

}  // namespace fakeav
