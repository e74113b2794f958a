// End to end through the send pipeline: the synthetic camera writes numbered test cards through
// the capture adapter into the video processor, which encodes them; the encoded frames are
// decoded again (FFmpeg for the single-layer stream, OpenH264 per layer for SVC) and compared
// with the camera's pictures.
#include <gtest/gtest.h>

#include <map>

#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "ZODudu/WVideo/VideoParamScale.h"
#include "platform/video/TestPattern.h"
#include "tests/ZODudu/WVideo/VideoProcessorRig.h"
#include "tests/support/VideoSignals.h"

namespace {

using namespace processortest;

const auto* const kCodecs = ::testing::AddGlobalTestEnvironment(new CodecEnvironment);

tagBITMAPINFOHEADER I420Format(uint32_t width, uint32_t height) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = int32_t(width);
    f.biHeight = int32_t(height);
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = kFourCCI420;
    f.biSizeImage = width * height * 3 / 2;
    return f;
}

zmtest::I420Picture CameraPicture(uint32_t width, uint32_t height, uint32_t number) {
    zmtest::I420Picture p = zmtest::MakeI420(width, height);
    zmplatform::DrawTestPattern(zmplatform::PixelFormat::I420, width, height, number, p.bytes.data());
    return p;
}

zmtest::I420Picture PictureOf(const Bytes& bytes, uint32_t width, uint32_t height) {
    zmtest::I420Picture p = zmtest::MakeI420(width, height);
    std::memcpy(p.bytes.data(), bytes.data(), std::min(bytes.size(), p.bytes.size()));
    return p;
}

// Runs the camera for `frames` frames at 30 fps, each written once the processor and the encoder
// have finished with the one before (so no pool overflows).
void RunCamera(Rig& rig, zmplatform::SyntheticCamera& camera, int frames) {
    rig.Attach(camera);
    ASSERT_TRUE(camera.start());
    WVideo::CVideoEncoderThread& encoder = rig.processor.EncoderThread();
    for (int i = 0; i < frames; ++i) {
        WBASELIB::TestClock::Advance(34);
        camera.pump();
        const uint32_t accepted = rig.processor.AcceptedFrames();
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.processor.ProcessedFrames() == accepted; }));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return encoder.FinishedPictures() == encoder.QueuedPictures(); },
                                      std::chrono::seconds(60)));
    }
    camera.stop();
}

TEST_F(ProcessorTest, CameraToDecodedPictures) {
    constexpr uint32_t kW = 640, kH = 360;
    Rig rig(CameraParam(kW, kH, kVideoCspI420, 15, 800000, 0));
    ASSERT_TRUE(rig.Configure());
    ASSERT_TRUE(rig.processor.StartProcessor());
    rig.processor.EnableDataCallback(true);
    zmplatform::SyntheticCamera camera(zmplatform::PixelFormat::I420, kW, kH, 30);
    RunCamera(rig, camera, 60);

    WVideo::VideoParamScale ladder;
    ladder.SetProfile(0);
    ladder.SetUserEncParam(WVideo::VideoEncParam{kW, kH, 15, 800000}, 3, true);
    WVideo::VideoEncParam cur{};
    ladder.GetCurEncParam(&cur);

    const std::vector<Output> outputs = rig.recorder.Outputs();
    ASSERT_GE(outputs.size(), 20u);
    VCodecHandle decoder = VIDEO_Decode_StartDecompress3(3, nullptr, I420Format(kW, kH), false, false);
    ASSERT_TRUE(VIDEO_Codec_IsValid(decoder));
    Bytes picture(kW * kH * 3 / 2);
    size_t decoded = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        const VideoFrameInfo info = InfoOf(outputs[i].bytes);
        EXPECT_EQ(info.width, cur.width);
        EXPECT_EQ(info.height, cur.height);
        EXPECT_EQ(info.codecId, 3u);
        EXPECT_EQ(info.keyFrame, i == 0) << "a key frame first, then the interval's two seconds";
        Video_Code_Frame f{};
        f.pData = const_cast<uint8_t*>(outputs[i].bytes.data()) + info.payloadOffset;
        f.nDataLen = uint32_t(info.payloadLength);
        f.pOutBuf = picture.data();
        f.nOutDataLen = uint32_t(picture.size());
        if (VIDEO_Decode_Decompress(decoder, f) == 0 || f.nOutDataLen == 0) continue;
        ++decoded;
        // The card's number tells which camera picture this is.
        const uint32_t number = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, kW, kH, picture.data());
        ASSERT_GE(number, 1u);
        ASSERT_LE(number, 60u);
        EXPECT_GE(zmtest::PsnrI420(CameraPicture(kW, kH, number), PictureOf(picture, kW, kH)), 30.0) << number;
    }
    EXPECT_GE(decoded + 2, outputs.size()) << "the decoder holds back at most a picture or two";
    VIDEO_Decode_StopDecompress(decoder);
}

TEST_F(ProcessorTest, SvcLayersDecodeAtTheirOwnSizes) {
    constexpr uint32_t kW = 1280, kH = 720;
    Centre().Set(kSvcEncKey, "true");
    Centre().Set(kHeaderV1Key, "true");
    Rig rig(CameraParam(kW, kH, kVideoCspI420, 15, 2000000, 0));
    ASSERT_TRUE(rig.Configure());
    ASSERT_TRUE(rig.processor.StartProcessor());
    rig.processor.EnableSvcEncode(true);
    rig.processor.EnableDataCallback(true);
    const Video_Encoder_Param param = rig.processor.EncoderParam();
    ASSERT_EQ(param.cSpatialLayerNum, 3);
    zmplatform::SyntheticCamera camera(zmplatform::PixelFormat::I420, kW, kH, 30);
    RunCamera(rig, camera, 40);

    const std::vector<Output> outputs = rig.recorder.Outputs();
    ASSERT_GE(outputs.size(), 3u * 8);
    ASSERT_EQ(outputs.size() % 3, 0u);
    for (int layer = 0; layer < 3; ++layer) {
        SCOPED_TRACE(layer);
        const uint32_t w = param.svcInfo.wWidth[layer], h = param.svcInfo.wHeight[layer];
        VCodecHandle decoder = VIDEO_Decode_StartDecompress3(3, nullptr, I420Format(w, h), false, true);
        ASSERT_TRUE(VIDEO_Codec_IsValid(decoder));
        Bytes picture(size_t(w) * h * 3 / 2);
        size_t decoded = 0;
        for (size_t first = 0; first < outputs.size(); first += 3) {
            // One access unit: the coded data of the layers up to this one, in order.
            Bytes unit;
            for (int l = 0; l <= layer; ++l) {
                const Bytes& frame = outputs[first + size_t(l)].bytes;
                const VideoFrameInfo info = InfoOf(frame);
                unit.insert(unit.end(), frame.begin() + long(info.payloadOffset), frame.end());
            }
            Video_Code_Frame f{};
            f.pData = unit.data();
            f.nDataLen = uint32_t(unit.size());
            f.pOutBuf = picture.data();
            f.nOutDataLen = uint32_t(picture.size());
            // The base layer's High-profile stream may have its first picture held back.
            if (VIDEO_Decode_Decompress(decoder, f) == 0) {
                EXPECT_TRUE(layer == 0 && first == 0) << first / 3;
                continue;
            }
            EXPECT_EQ(f.wDecWidth8 * 8u, w);
            EXPECT_EQ(f.wDecHeight8 * 8u, h);
            EXPECT_EQ(f.nOutDataLen, picture.size());
            ++decoded;
            if (layer == 2) {
                const uint32_t number =
                    zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, w, h, picture.data());
                EXPECT_EQ(int64_t(number), outputs[first].sampleTime);
                EXPECT_GE(zmtest::PsnrI420(CameraPicture(w, h, number), PictureOf(picture, w, h)), 30.0) << number;
            }
        }
        EXPECT_GE(decoded + (layer == 0 ? 1 : 0), outputs.size() / 3);
        VIDEO_Decode_StopDecompress(decoder);
    }
}

}  // namespace
