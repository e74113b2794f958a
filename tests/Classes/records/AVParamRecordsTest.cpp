// The AV parameter records right after creation, built over memory that held a pattern so that
// a value left without an initialiser shows.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Classes/records/AVAdaptorParamRecords.h"

namespace {

template <class T>
std::shared_ptr<T> OverPattern() {
    void* memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    std::memset(memory, 0xA5, sizeof(T));
    asm volatile("" : : "r"(memory) : "memory");
    T* record = new (memory) T;
    asm volatile("" : : "r"(record) : "memory");
    return std::shared_ptr<T>(record, [](T* r) {
        r->~T();
        ::operator delete(r, std::align_val_t(alignof(T)));
    });
}

TEST(AVParamRecords, NewRecordsHoldZerosAndAPairHoldsBothParts) {
    auto pair = OverPattern<Video_CapEnc_ParamObj>();
    ASSERT_NE(nullptr, pair->videoCaptureParamObj);
    ASSERT_NE(nullptr, pair->videoEncoderParamObj);
    EXPECT_NE(pair->videoCaptureParamObj.get(), OverPattern<Video_CapEnc_ParamObj>()->videoCaptureParamObj.get());
    const Video_Capture_ParamObj& c = *pair->videoCaptureParamObj;
    EXPECT_EQ((std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0}),
              (std::vector<int64_t>{c.nCapDevIndex, c.nWidth, c.nHeight, c.nFrameRate, c.nVideoInputIndex,
                                    c.nVideoStandand, c.bVideoDenoise, c.bVFlip, c.nVideoCsp}));
    const Video_Encoder_ParamObj& e = *pair->videoEncoderParamObj;
    EXPECT_EQ((std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0}),
              (std::vector<int64_t>{e.nEncoderID, e.nEncoderMode, e.nFrameRate, e.nVBRQuality, e.nQuality,
                                    e.nBitRate, e.nKeyFrameInterval}));
    auto w = OverPattern<WaveFormatExObj>();
    EXPECT_EQ((std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0}),
              (std::vector<int64_t>{w->wFormatTag, w->nChannels, w->nSamplesPerSec, w->nAvgBytesPerSec,
                                    w->nBlockAlign, w->wBitsPerSample, w->cbSize}));
    auto r = OverPattern<VideoRender_StateObj>();
    EXPECT_EQ((std::vector<int64_t>{0, 0, 0, 0, 0}),
              (std::vector<int64_t>{r->nFrameRate, r->nBitrate, r->nEncoderID, static_cast<int64_t>(r->dwWidth),
                                    static_cast<int64_t>(r->dwHeight)}));
}

}  // namespace
