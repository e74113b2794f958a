// The OpenH264 runs of the encoder benchmark: the plug-in beside the library's API given the
// parameters the plug-in builds.
#include <cstring>

#include "bench/video_encode/EncodeFrames.h"
#include "third/VCodecWrapper/openh264/VideoEncoderOpenH264.h"

namespace videoencodebench {
namespace {

void OpenH264Ours(benchmark::State& s, int layers) {
    const Video_Encoder_Param param = Param(layers);
    const tagBITMAPINFOHEADER format = Format();
    void* enc = OpenH264EncoderOpen_VCodecWraper(&param, &format);
    if (enc == nullptr) {
        s.SkipWithError("open failed");
        return;
    }
    std::vector<std::vector<uint8_t>> frames = Frames();
    std::vector<std::vector<uint8_t>> out(8, std::vector<uint8_t>(format.biSizeImage));
    size_t i = 0;
    for (auto _ : s) {
        Video_Code_Frame2 f{};
        f.pData = frames[i % kFrames].data();
        f.nDataLen = uint32_t(frames[i % kFrames].size());
        for (int l = 0; l < 8; ++l) {
            f.pOutBuf[l] = out[size_t(l)].data();
            f.nOutDataLen[l] = int32_t(out[size_t(l)].size());
        }
        OpenH264EncoderFrameEnc_VCodecWraper(enc, &f);
        benchmark::DoNotOptimize(f.nOutDataLen[0]);
        ++i;
    }
    OpenH264EncoderClose_VCodecWraper(enc);
}

void OpenH264Direct(benchmark::State& s, int layers) {
    // The same parameters the plug-in builds, given to the library directly.
    CVideoEncoderOpenH264 reference;
    if (!reference.StartCompress(Format(), Param(layers))) {
        s.SkipWithError("parameters refused");
        return;
    }
    SEncParamExt p = reference.EncoderParams();
    reference.StopCompress();
    ISVCEncoder* enc = nullptr;
    // The plug-in's options: its trace sink and input format.
    int traceLevel = WELS_LOG_INFO;
    int dataFormat = videoFormatI420;
    WelsTraceCallback trace = libopenh264_trace_callback;
    if (WelsCreateSVCEncoder(&enc) == 0 && enc != nullptr) {
        enc->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);
        enc->SetOption(ENCODER_OPTION_TRACE_CALLBACK, &trace);
        enc->SetOption(ENCODER_OPTION_DATAFORMAT, &dataFormat);
    }
    if (enc == nullptr || enc->InitializeExt(&p) != 0) {
        if (enc) WelsDestroySVCEncoder(enc);
        s.SkipWithError("open failed");
        return;
    }
    std::vector<std::vector<uint8_t>> frames = Frames();
    std::vector<uint8_t> out(size_t(kW) * kH * 3 / 2 * 2);
    size_t i = 0;
    for (auto _ : s) {
        uint8_t* data = frames[i % kFrames].data();
        SSourcePicture pic{};
        pic.iColorFormat = videoFormatI420;
        pic.iPicWidth = kW;
        pic.iPicHeight = kH;
        pic.iStride[0] = kW;
        pic.iStride[1] = pic.iStride[2] = kW / 2;
        pic.pData[0] = data;
        pic.pData[1] = data + kW * kH;
        pic.pData[2] = data + kW * kH * 5 / 4;
        pic.uiTimeStamp = int64_t(i * 1000 / kFps);
        SFrameBSInfo info{};
        enc->EncodeFrame(&pic, &info);
        size_t at = 0;
        for (int l = 0; l < info.iLayerNum; ++l) {
            int n = 0;
            for (int k = 0; k < info.sLayerInfo[l].iNalCount; ++k)
                n += info.sLayerInfo[l].pNalLengthInByte[k];
            if (at + size_t(n) <= out.size()) std::memcpy(out.data() + at, info.sLayerInfo[l].pBsBuf, size_t(n));
            at += size_t(n);
        }
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    enc->Uninitialize();
    WelsDestroySVCEncoder(enc);
}

}  // namespace

void RegisterOpenH264Runs(std::vector<benchmark::internal::Benchmark*>& runs) {
    runs.push_back(benchmark::RegisterBenchmark("BM_OpenH264_1Layer_Ours", OpenH264Ours, 1));
    runs.push_back(benchmark::RegisterBenchmark("BM_OpenH264_1Layer_Direct", OpenH264Direct, 1));
    runs.push_back(benchmark::RegisterBenchmark("BM_OpenH264_3Layers_Ours", OpenH264Ours, 3));
    runs.push_back(benchmark::RegisterBenchmark("BM_OpenH264_3Layers_Direct", OpenH264Direct, 3));
}

}  // namespace videoencodebench
