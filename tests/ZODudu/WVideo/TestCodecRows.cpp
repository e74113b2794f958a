#include "tests/ZODudu/WVideo/TestCodecRows.h"

#include <cstdio>
#include <mutex>

#include "third/VCodecWrapper/VCodecTable.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/x264/X264Entries.h"

namespace codecrows {

namespace {

RowControl g_controls[kTestRowCount];
std::mutex g_tableMutex;
std::vector<VideoCodecDllEx> g_table;
int g_failIndex = -1;
std::atomic<int> g_countCalls{0};

struct RowDescription {
    uint32_t codecId;
    uint32_t kind;
    bool encoder;
    const char* name;
};
constexpr RowDescription kRows[kTestRowCount] = {
    {3, kVCodecKindFFmpegHwEnc, true, "TEST_H264_HWENC"},
    {9, kVCodecKindFFmpegHwEnc, true, "TEST_H265_HWENC"},
    {3, kVCodecKindIntelHwEnc, true, "TEST_H264_INTELENC"},
    {3, kVCodecKindNativeHwDec, false, "TEST_H264_HWDEC"},
};

template <int R>
VideoCodecPluginInfoEx* InfoT(VideoCodecPluginInfoEx* info) {
    if (info == nullptr) return nullptr;
    *info = VideoCodecPluginInfoEx{};
    info->dwVersion = 2;
    info->dwCodecID = kRows[R].codecId;
    const uint32_t kind = g_controls[R].kind.load();
    info->dwType = kind != 0 ? kind : kRows[R].kind;
    info->bHardware = 1;
    info->bEncode = kRows[R].encoder ? 1 : 0;
    info->bDecode = kRows[R].encoder ? 0 : 1;
    info->bTemporalSvc = kRows[R].encoder ? 0 : 1;
    std::snprintf(info->szName, sizeof info->szName, "%s", kRows[R].name);
    return info;
}

template <int R>
void* EncOpenT(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format) {
    RowControl& c = g_controls[R];
    c.openCalls++;
    if (param != nullptr) {
        c.lastFlags = param->dwFlags;
        c.lastBitRate = param->nBitRate;
    }
    if (format != nullptr) c.lastWidth = format->biWidth;
    if (c.failOpen) return nullptr;
    void* encoder = X264EncoderOpen_VCodecWraper(param, format);
    if (encoder != nullptr) c.opens++;
    return encoder;
}

template <int R>
int32_t EncFrameT(void* encoder, Video_Code_Frame2* frame) {
    if (g_controls[R].failFrames) return 0;
    return X264EncoderFrameEnc_VCodecWraper(encoder, frame);
}

template <int R>
void EncCloseT(void* encoder) {
    if (encoder != nullptr) g_controls[R].closes++;
    X264EncoderClose_VCodecWraper(encoder);
}

template <int R>
void* DecOpenT(void* context, const tagBITMAPINFOHEADER* format) {
    RowControl& c = g_controls[R];
    c.openCalls++;
    c.lastContext = context;
    if (format != nullptr) c.lastWidth = format->biWidth;
    if (c.failOpen) return nullptr;
    void* decoder = FFSoftH264DecoderOpen(context, format);
    if (decoder != nullptr) c.opens++;
    return decoder;
}

template <int R>
int32_t DecFrameT(void* decoder, Video_Code_Frame* frame, bool output) {
    if (g_controls[R].failFrames) return 0;
    return FFSoftDecoderFrameDec(decoder, frame, output);
}

template <int R>
void DecCloseT(void* decoder) {
    if (decoder != nullptr) g_controls[R].closes++;
    FFDecoderClose(decoder);
}

template <int R>
VideoCodecDllEx MakeRow() {
    VideoCodecDllEx row{};
    row.Info = InfoT<R>;
    if (kRows[R].encoder) {
        row.EncOpen = EncOpenT<R>;
        row.EncFrameEnc = EncFrameT<R>;
        row.EncConfig = X264EncoderConfig_VCodecWraper;
        row.EncClose = EncCloseT<R>;
    } else {
        row.DecOpen = DecOpenT<R>;
        row.DecFrameDec = DecFrameT<R>;
        row.DecClose = DecCloseT<R>;
    }
    return row;
}

int SourceCount(int* count) {
    g_countCalls++;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (count != nullptr) *count = int(g_table.size());
    return 0;
}

int SourceInfo(int index, VideoCodecDllEx* row) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (row == nullptr || index < 0 || size_t(index) >= g_table.size() || index == g_failIndex)
        return kVCodecInvalidArg;
    *row = g_table[size_t(index)];
    return 0;
}

}  // namespace

RowControl& Control(TestRow row) { return g_controls[row]; }

void ResetControls() {
    for (RowControl& c : g_controls) {
        c.failOpen = false;
        c.failFrames = false;
        c.kind = 0;
        c.opens = 0;
        c.openCalls = 0;
        c.closes = 0;
        c.lastFlags = 0;
        c.lastWidth = 0;
        c.lastBitRate = 0;
        c.lastContext = nullptr;
    }
}

std::vector<VideoCodecDllEx> CompiledRows() {
    int count = 0;
    ZMVCodecGetCountEx_VCodecWraper(&count);
    std::vector<VideoCodecDllEx> rows(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        ZMVCodecGetInfoEx_VCodecWraper(i, &rows[size_t(i)]);
    return rows;
}

VideoCodecDllEx Row(TestRow row) {
    switch (row) {
        case kHwH264Enc: return MakeRow<kHwH264Enc>();
        case kHwH265Enc: return MakeRow<kHwH265Enc>();
        case kIntelH264Enc: return MakeRow<kIntelH264Enc>();
        case kHwH264Dec: return MakeRow<kHwH264Dec>();
        default: return VideoCodecDllEx{};
    }
}

void SetTable(std::vector<VideoCodecDllEx> rows, int failIndex) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    g_table = std::move(rows);
    g_failIndex = failIndex;
}

WVideo::VCodecRowSource RowSource() { return {SourceCount, SourceInfo}; }

int CountCalls() { return g_countCalls.load(); }

}  // namespace codecrows
