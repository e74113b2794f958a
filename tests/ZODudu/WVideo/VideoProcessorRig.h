// A video processor wired the way the video device wires it: the synthetic camera writes through
// the capture adapter into the processor; the encoder-settings callback answers with the adapter's
// description; the listener, the output callback and the raw-data callback record what they get.
// The codec loader reads the compiled-in plug-in table; encoders open in software. Time is the
// frozen test clock.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"
#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/VideoProcessor.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "platform/video/SyntheticCamera.h"
#include "tests/ZODudu/WVideo/TestCodecRows.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/TestSupport.h"

namespace processortest {

using Bytes = std::vector<uint8_t>;

constexpr const char* kHwEncKey = "avcore.video.gpu.enc.num";
constexpr const char* kSvcEncKey = "avcore.video.svcenc";
constexpr const char* kHeaderV1Key = "avcore.trans.videoheader.v1";

inline CConfigCenter& Centre() {
    static CConfigCenter* centre = new CConfigCenter(nullptr, nullptr, "/nonexistent/__video_processor_test.json");
    return *centre;
}

// The compiled-in codec table, no hardware places.
class CodecEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        codecrows::SetTable(codecrows::CompiledRows());
        WVideo::g_videoCodecLoader.SetRowSource(codecrows::RowSource());
        Centre().LocalSet(kHwEncKey, nullptr, 0, "0");
        WVideo::g_hwAccController.SetConfigCenter(&Centre());
        WVideo::g_videoCodecLoader.Init(nullptr);
    }
};

// One encoded (or passed-through) frame as the output callback saw it.
struct Output {
    Bytes bytes;
    int64_t sampleTime;
    uint8_t keyFrame;
};

class Recorder : public IVideoEncoderChange {
public:
    int OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, uint32_t curBitrate) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ranges.push_back({minBitrate, maxBitrate, curBitrate});
        return 0;
    }
    int OnEncoderParamChange(const Video_Encoder_Param& param) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        params.push_back(param);
        return 0;
    }
    size_t ParamCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return params.size();
    }
    Video_Encoder_Param LastParam() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return params.empty() ? Video_Encoder_Param{} : params.back();
    }

    // Output callback: every frame, in order. While `gate` is closed the callback waits in it
    // (bounded), after telling `entered`.
    static int OnOutput(void* user, VideoFrame* frame) {
        Recorder* self = static_cast<Recorder*>(user);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->outputs.push_back({Bytes(frame->data, frame->data + frame->length), frame->sampleTime, frame->keyFrame});
        self->m_entered++;
        self->m_cv.notify_all();
        self->m_cv.wait_for(lock, std::chrono::seconds(60), [self] { return self->m_gateOpen; });
        return 0;
    }
    void CloseGate() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gateOpen = false;
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gateOpen = true;
        m_cv.notify_all();
    }
    std::vector<Output> Outputs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return outputs;
    }
    size_t OutputCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return outputs.size();
    }

    // Raw-data callback: the pre-processed pictures.
    static int OnRaw(void* user, VideoFrame* frame) {
        Recorder* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->raw.push_back(*frame);
        self->raw.back().data = nullptr;
        return 0;
    }
    size_t RawCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return raw.size();
    }
    std::vector<VideoFrame> Raw() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return raw;
    }

    struct Range {
        uint32_t minBitrate, maxBitrate, curBitrate;
    };
    std::vector<Range> ranges;
    std::vector<Video_Encoder_Param> params;
    std::vector<Output> outputs;
    std::vector<VideoFrame> raw;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_gateOpen = true;
    int m_entered = 0;
};

inline Video_Param CameraParam(int width, int height, uint32_t csp, int captureFps, int bitRate, int profile) {
    Video_Param p = MakeDefaultVideoParam();
    p.profile = profile;
    p.CapParam.nWidth = width;
    p.CapParam.nHeight = height;
    p.CapParam.nVideoCsp = csp;
    p.CapParam.nFrameRate = captureFps;
    p.EncParam.nFrameRate = captureFps;
    p.EncParam.nBitRate = bitRate;
    return p;
}

// The adapter, the processor and the recorder, wired as the device component wires them.
class Rig {
public:
    explicit Rig(const Video_Param& param, uint32_t streamId = 7)
        : processor(streamId, &recorder, &Recorder::OnOutput), m_param(param) {
        adapter.StartCapture(&m_param, streamId);
        adapter.SetDataSink(&processor);
        processor.SetEncCamParaCb(this, &Rig::OnEncCamPara);
        processor.SetRawDataCb(&recorder, &Recorder::OnRaw);
    }
    ~Rig() { processor.StopProcessor(); }

    // The device component's first configuration: the source's description.
    bool Configure() {
        CamPara para{};
        adapter.GetParam(&para);
        return processor.SetParam(para);
    }
    int CamParaCalls() const { return m_camParaCalls.load(); }

    // A frame of the capture format (I420 or NV21 bytes of a gradient), written through the adapter.
    HRESULT Write(uint32_t width, uint32_t height, uint32_t fourcc, int64_t sampleTime, uint32_t length = 0) {
        Bytes bytes(length != 0 ? length : size_t(width) * height * 3 / 2);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + sampleTime);
        VideoFrame frame{};
        frame.width = width;
        frame.height = height;
        frame.fourcc = fourcc;
        frame.sampleTime = sampleTime;
        frame.data = bytes.data();
        frame.length = uint32_t(bytes.size());
        return adapter.WriteVideoFrame(&frame);
    }

    // The camera stand-in writing into the adapter.
    void Attach(zmplatform::SyntheticCamera& camera) {
        camera.setSink([this](const zmplatform::CameraFrame& f) {
            VideoFrame frame{};
            frame.width = f.width;
            frame.height = f.height;
            frame.fourcc = uint32_t(f.format);
            frame.sampleTime = int64_t(f.number);
            frame.data = const_cast<uint8_t*>(f.data);
            frame.length = uint32_t(f.length);
            return int(adapter.WriteVideoFrame(&frame));
        });
    }

    Recorder recorder;
    WVideo::VideoDevSourceOutWriteAdapter adapter;
    WVideo::CVideoProcessor processor;

private:
    static void OnEncCamPara(void* user, const tagBITMAPINFOHEADER&, const Video_Encoder_Param*, void* camPara) {
        Rig* self = static_cast<Rig*>(user);
        self->m_camParaCalls++;
        self->adapter.GetParam(static_cast<CamPara*>(camPara));
    }

    Video_Param m_param;
    std::atomic<int> m_camParaCalls{0};
};

// The frozen test clock, the configuration centre and the video log.
class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Centre().Remove(kSvcEncKey);
        Centre().Remove(kHeaderV1Key);
        WVideo::g_hwAccController.SetConfigCenter(&Centre());
        WVideo::g_pVideoConfigCenter.store(&Centre());
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        WVideo::g_pVideoConfigCenter.store(nullptr);
    }
    static void Advance(uint64_t ms) { WBASELIB::TestClock::Advance(ms); }

    wvideotest::VideoLogCapture log;
};

// The headers of a frame, or a failure.
inline VideoFrameInfo InfoOf(const Bytes& frame) {
    VideoFrameInfo info;
    EXPECT_TRUE(ReadVideoFrame(frame.data(), frame.size(), &info));
    return info;
}

}  // namespace processortest
