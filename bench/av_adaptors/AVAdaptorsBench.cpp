// Camera frames into the core: VideoDeviceAdaptor::writeVideoSample (two look-ups of the device
// in the data container, then WriteVideoFrame with the caller's buffer) beside calling
// IVideoDevice::WriteVideoFrame directly with a frame built the same way, both into the same fake
// camera of a started core, 1280 x 720 NV12. Screen-share frames into the host:
// VncHostAdaptor::writeRawH264 (the host lock, then WriteRawH264 with the caller's bytes) beside
// IVncHostMP::WriteRawH264 directly, both into the same fake host in share mode 4, 30 KB frames.
// Repetitions interleaved; prints frames per second of both and their ratio, min and median over
// the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VideoDeviceAdaptor.h"
#include "Adaptor/vncadaptor/VncHostAdaptor.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "bench/common/BenchCommon.h"
#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace {

constexpr int kRepetitions = 9;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

constexpr size_t kH264Frame = 30 * 1024;

std::vector<uint8_t>& H264Frame() {
    static std::vector<uint8_t> frame(kH264Frame, 0x42);
    return frame;
}

// The host the benchmark shares through (started in main).
VncHostAdaptor& Host() {
    static VncHostAdaptor host;
    return host;
}

std::vector<uint8_t>& Pixels() {
    static std::vector<uint8_t> nv12(kWidth * kHeight * 3 / 2, 0x80);
    return nv12;
}

// A started core with one fake camera; false when it could not be had.
bool StartCore() {
    char folder[] = "/tmp/zm_av_bench_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return false;
    const std::string data = folder;
    ::setenv("ZM_DOCUMENTS_DIR", data.c_str(), 1);
    const std::string config = data + "/config.xml";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
        std::fputs("<root><DefaultServerList><Server>meet.example</Server></DefaultServerList></root>", f);
        std::fclose(f);
    }
    CConfDataContainer& c = CConfDataContainer::getInstance();
    if (c.PreInit(config.c_str(), data.c_str()) != 1 || c.Init("", data.c_str()) != 1) return false;
    if (fakeav::Register() != S_OK) return false;
    ClientConfig client;
    c.GetConfConfig()->ReadClientConfig(client);
    client.config.bEnableVideo = 1;
    c.GetConfConfig()->WriteClientConfig(client);
    fakeav::Locked([](fakeav::Settings& s) { s.video.cameras = {L"Front camera"}; });
    CAvDeviceManager::GetInstance().CreateVideoComponent();
    return c.GetVideoDevice(0) != nullptr;
}

void BM_Frames_Adaptor(benchmark::State& state) {
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    std::vector<uint8_t>& nv12 = Pixels();
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adaptor->writeVideoSample(t, nv12.data(), nv12.size(), kWidth, kHeight));
        t += 1.0 / 30;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Frames_Direct(benchmark::State& state) {
    IVideoDevice* device = CConfDataContainer::getInstance().GetVideoDevice(0);
    std::vector<uint8_t>& nv12 = Pixels();
    for (auto _ : state) {
        VideoFrame frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.width = kWidth;
        frame.height = kHeight;
        frame.data = nv12.data();
        frame.length = static_cast<uint32_t>(nv12.size());
        benchmark::DoNotOptimize(device->WriteVideoFrame(&frame));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_H264_Adaptor(benchmark::State& state) {
    std::vector<uint8_t>& frame = H264Frame();
    VncHostAdaptor& host = Host();
    for (auto _ : state) benchmark::DoNotOptimize(host.writeRawH264(frame.data(), static_cast<uint32_t>(frame.size())));
    state.SetItemsProcessed(state.iterations());
}

void BM_H264_Direct(benchmark::State& state) {
    std::vector<uint8_t>& frame = H264Frame();
    IVncHostMP* host = CConfDataContainer::getInstance().GetVncHost();
    for (auto _ : state) benchmark::DoNotOptimize(host->WriteRawH264(frame.data(), static_cast<uint32_t>(frame.size())));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_H264_Adaptor)->Repetitions(kRepetitions)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_H264_Direct)->Repetitions(kRepetitions)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Frames_Adaptor)->Repetitions(kRepetitions)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Frames_Direct)->Repetitions(kRepetitions)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!StartCore()) {
        std::fprintf(stderr, "the core with a fake camera could not be started\n");
        return 1;
    }
    VncHostConfigObj share;
    share.nShareMode = 4;
    share.rcShare = zmplatform::CGRectMake(0, 0, 720, 1280);
    if (Host().startVncHost(&share) != 1) {
        std::fprintf(stderr, "the screen-share host could not be started\n");
        return 1;
    }
    zmbench::RepetitionReporter reporter;  // ns per frame
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    const auto& ours = reporter.times["BM_Frames_Adaptor"];
    const auto& direct = reporter.times["BM_Frames_Direct"];
    std::printf("\n");
    if (!ours.empty() && !direct.empty()) {
        // Frames per second from ns per frame: the fastest repetition, then the median.
        const double oursMin = *std::min_element(ours.begin(), ours.end());
        const double directMin = *std::min_element(direct.begin(), direct.end());
        zmbench::PrintRatioLine("1280x720 NV12 frames per second, best", "writeVideoSample:", 1e9 / oursMin,
                                "WriteVideoFrame", 1e9 / directMin, "adaptor/direct", 2, " fps");
        zmbench::PrintRatioLine("1280x720 NV12 frames per second, median", "writeVideoSample:",
                                1e9 / zmbench::Percentile(ours, 0.5), "WriteVideoFrame",
                                1e9 / zmbench::Percentile(direct, 0.5), "adaptor/direct", 2, " fps");
    }
    const auto& hostOurs = reporter.times["BM_H264_Adaptor"];
    const auto& hostDirect = reporter.times["BM_H264_Direct"];
    if (!hostOurs.empty() && !hostDirect.empty()) {
        zmbench::PrintRatioLine("30 KB H.264 frames per second, best", "writeRawH264:dataLength:",
                                1e9 / *std::min_element(hostOurs.begin(), hostOurs.end()), "WriteRawH264",
                                1e9 / *std::min_element(hostDirect.begin(), hostDirect.end()), "adaptor/direct", 0,
                                " fps");
        zmbench::PrintRatioLine("30 KB H.264 frames per second, median", "writeRawH264:dataLength:",
                                1e9 / zmbench::Percentile(hostOurs, 0.5), "WriteRawH264",
                                1e9 / zmbench::Percentile(hostDirect, 0.5), "adaptor/direct", 0, " fps");
    }
    Host().stopVncHost();
    CConfDataContainer::getInstance().DestroyComponent();
    CConfDataContainer::getInstance().Release();
    return 0;
}
