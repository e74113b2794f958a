// Sixteen threads open their first codecs at the same moment: the loader loads once and nobody
// sees a half-built catalogue; encoders and decoders, hardware and software, opened and closed at
// once leave every hardware place given back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/ZODudu/WVideo/TestCodecRows.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/third/VCodecWrapper/CodecTestUtil.h"

namespace {

using codecrows::Control;

TEST(CodecApiThreads, SixteenThreadsOpenAndCloseAtOnce) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 3;
    constexpr int kWidth = 176;
    constexpr int kHeight = 144;
    wvideotest::VideoLogCapture log;
    CConfigCenter cc(nullptr, nullptr, "/nonexistent/__codec_threads_test.json");
    cc.LocalSet("avcore.video.gpu.enc.num", nullptr, 0, "2");
    cc.LocalSet("avcore.video.gpu.dec.num", nullptr, 0, "2");
    WVideo::g_hwAccController.SetConfigCenter(&cc);
    std::vector<VideoCodecDllEx> rows = codecrows::CompiledRows();
    rows.push_back(codecrows::Row(codecrows::kHwH264Enc));
    rows.push_back(codecrows::Row(codecrows::kHwH264Dec));
    codecrows::SetTable(rows);
    WVideo::g_videoCodecLoader.SetRowSource(codecrows::RowSource());
    ASSERT_FALSE(WVideo::g_videoCodecLoader.IsInited());

    const tagBITMAPINFOHEADER format = codectest::Format(kWidth, kHeight);
    zmtest::I420Picture picture = codectest::MovingPicture(kWidth, kHeight, 0);
    std::atomic<int> ready{0};
    std::atomic<int> emptyHandles{0};
    std::atomic<int> failedFrames{0};
    std::atomic<int> hardwareEncoders{0};
    std::atomic<int> hardwareDecoders{0};
    int context = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // Encoders: hardware-able H.264, two temporal layers (OpenH264), software only.
                Video_Encoder_Param p = codectest::EncoderParam(1, 15, 200000);
                p.svcInfo.wWidth[0] = kWidth;
                p.svcInfo.wHeight[0] = kHeight;
                p.svcInfo.dwBitrate[0] = 200000;
                const int kind = (t + round) % 3;
                if (kind == 1) p.cSvc = 1, p.cTemporalLayerNum = 2, p.cSpatialLayerNum = 1;
                VCodecHandle enc = VIDEO_Encode_StartCompress2(p, format, kind == 2);
                VCodecHandle dec = (t % 2) == 0 ? VIDEO_Decode_StartDecompress3(3, &context, format, true, false)
                                                : VIDEO_Decode_StartDecompress(3, format);
                if (!VIDEO_Codec_IsValid(enc) || !VIDEO_Codec_IsValid(dec)) {
                    emptyHandles++;
                } else {
                    VideoCodecPluginInfoEx info{};
                    if (enc.pDll->Info(&info)->bHardware) hardwareEncoders++;
                    if (dec.pDll->Info(&info)->bHardware) hardwareDecoders++;
                    std::vector<uint8_t> coded(1 << 18);
                    std::vector<uint8_t> out(picture.bytes.size());
                    for (int i = 0; i < 2; ++i) {
                        Video_Code_Frame f{};
                        f.pData = picture.bytes.data();
                        f.nDataLen = uint32_t(picture.bytes.size());
                        f.pOutBuf = coded.data();
                        f.nOutDataLen = uint32_t(coded.size());
                        f.bKeyFrame = i == 0;
                        if (VIDEO_Encode_Compress(enc, f) != 1) {
                            failedFrames++;
                            continue;
                        }
                        Video_Code_Frame d{};
                        d.pData = coded.data();
                        d.nDataLen = f.nOutDataLen;
                        d.pOutBuf = out.data();
                        d.nOutDataLen = uint32_t(out.size());
                        // An OpenH264 base layer may hold its first picture back; only count
                        // failures of the single-layer streams.
                        if (VIDEO_Decode_Decompress(dec, d) == 0 && kind != 1) failedFrames++;
                    }
                }
                VIDEO_Encode_StopCompress(enc);
                VIDEO_Decode_StopDecompress(dec);
            }
        });
    }
    for (std::thread& th : threads) th.join();

    EXPECT_EQ(emptyHandles.load(), 0) << "every open saw the whole catalogue";
    EXPECT_EQ(failedFrames.load(), 0);
    EXPECT_EQ(codecrows::CountCalls(), 1) << "the table was read once";
    EXPECT_EQ(log.Count("Load  vcodec wrapper Success.\n"), 1);
    EXPECT_EQ(WVideo::g_videoCodecLoader.EntryCount(), 10u);
    EXPECT_GT(hardwareEncoders.load(), 0);
    EXPECT_GT(hardwareDecoders.load(), 0);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("avcore.video.gpu.enc.num", 0), 0);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("avcore.video.gpu.dec.num", 0), 0);
    EXPECT_EQ(Control(codecrows::kHwH264Enc).opens, Control(codecrows::kHwH264Enc).closes);
    EXPECT_EQ(Control(codecrows::kHwH264Dec).opens, Control(codecrows::kHwH264Dec).closes);
    WVideo::g_hwAccController.SetConfigCenter(nullptr);
}

}  // namespace
