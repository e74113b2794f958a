#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"

#include <cstdio>
#include <cstring>

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/WVideo.h"
#include "third/VCodecWrapper/CodecLog.h"
#include "third/VCodecWrapper/VCodecTable.h"

namespace WVideo {

namespace {

constexpr const char* kLoaderSource = "ZODudu/WVideo/VideoCode/VideoCodecLoader";

// One catalogue row: what a filled slot becomes.
struct CatalogueRow {
    const char* name;
    int32_t codecId;
    int32_t priority;
    uint8_t hardware, encoder, nativeDecoder, temporal, spatial;
};

// In slot order; the catalogue keeps this order.
constexpr CatalogueRow kCatalogue[kSlotCount] = {
    {"openh264 Encoder", 3, 40, 0, 1, 0, 1, 1},
    {"openh264 Decoder", 3, 40, 0, 0, 0, 1, 1},
    {"X264 Encoder", 3, 50, 0, 1, 0, 0, 0},
    {"X265 Encoder", 9, 50, 0, 1, 0, 0, 0},
    {"External WMV9 DMO decoder wrapper", 2, 50, 0, 0, 0, 0, 0},
    {"External WMV9 DMO encoder wrapper", 2, 50, 0, 1, 0, 0, 0},
    {"External xvid encoder wrapper", 5, 50, 0, 1, 0, 0, 0},
    {"External xvid decoder wrapper", 5, 50, 0, 0, 0, 0, 0},
    {"ndk hw NMC H.264 decoder", 3, 50, 1, 0, 1, 1, 0},
    {"ndk hw NMC H.265 decoder", 9, 50, 1, 0, 1, 0, 0},
    {"External VP8 decoder(Tarvex)", 6, 50, 0, 0, 0, 0, 0},
    {"External VP8 encoder(Tarvex)", 6, 50, 0, 1, 0, 0, 0},
    {"External VP9 decoder(Tarvex)", 7, 50, 0, 0, 0, 0, 0},
    {"External VP9 encoder(Tarvex)", 7, 50, 0, 1, 0, 0, 0},
    {"FFmpeg H.264 Decoder", 3, 50, 0, 0, 0, 1, 0},
    {"FFmpeg H.265 Decoder", 9, 50, 0, 0, 0, 0, 0},
    {"FFmpeg WMV9 Decoder", 2, 50, 0, 0, 0, 0, 0},
    {"FFmpeg VP8 Decoder", 6, 60, 0, 0, 0, 0, 0},
    {"FFmpeg VP8 Decoder", 7, 60, 0, 0, 0, 0, 0},  // the VP9 decoder, under the VP8 name
    {"FFmpeg Android MediaCodec H.264 Encoder", 3, 50, 1, 1, 0, 0, 0},
    {"FFmpeg Android MediaCodec H.265 Encoder", 9, 50, 1, 1, 0, 0, 0},
    {"FFmpeg Nvidia NVENC H.264 Encoder", 3, 60, 1, 1, 0, 0, 0},
    {"FFmpeg Nvidia NVENC H.265 Encoder", 9, 60, 1, 1, 0, 0, 0},
    {"FFmpeg Intel QSV H.264 Encoder", 3, 50, 1, 1, 0, 0, 0},
    {"FFmpeg Intel QSV H.265 Encoder", 9, 50, 1, 1, 0, 0, 0},
    {"FFmpeg AMD AMF H.264 Encoder", 3, 50, 1, 1, 0, 0, 0},
    {"FFmpeg AMD AMF H.265 Encoder", 9, 50, 1, 1, 0, 0, 0},
    {"FFmpeg Intel/AMD VAAPI H.264 Encoder", 3, 50, 1, 1, 0, 0, 0},
    {"FFmpeg Intel/AMD VAAPI H.265 Encoder", 9, 50, 1, 1, 0, 0, 0},
    {"FFmpeg MAC/IOS VT H.264 Encoder", 3, 50, 1, 1, 0, 0, 0},
    {"FFmpeg MAC/IOS VT H.265 Encoder", 9, 50, 1, 1, 0, 0, 0},
};

// Availability lines of the slots no filing rule names.
struct AvailabilityLine {
    int slot;
    const char* text;
};
constexpr AvailabilityLine kAvailabilityLines[] = {
    {kSlotNativeH264Dec, "Load vcodec wrapper Native MeidaCodec H.264 Decoder Success."},
    {kSlotNativeH265Dec, "Load vcodec wrapper Native MeidaCodec H.265 Decoder Success."},
    {kSlotMCH264Enc, "Load ffmpeg H264 MC Encoder Success."},
    {kSlotMCH265Enc, "Load ffmpeg H265 MC Encoder Success."},
    {kSlotNvencH264Enc, "Load ffmpeg H264 NV Encoder Success."},
    {kSlotNvencH265Enc, "Load ffmpeg H265 NV Encoder Success."},
    {kSlotQsvH264Enc, "Load ffmpeg H264 Intel(QSV) Encoder Success."},
    {kSlotQsvH265Enc, "Load ffmpeg H265 Intel(QSV) Encoder Success."},
    {kSlotAmfH264Enc, "Load ffmpeg H264 Amd(amf) Encoder Success."},
    {kSlotAmfH265Enc, "Load ffmpeg H265 Amd(amf) Encoder Success."},
    {kSlotVaapiH264Enc, "Load ffmpeg H264 Vaapi Encoder Success."},
    {kSlotVaapiH265Enc, "Load ffmpeg H265 Vaapi Encoder Success."},
};

// The loader keeps a slot's available flag in the low byte of the slot's last reserved word.
void SetAvailable(VideoCodecDllEx& slot, bool available) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(slot.pReserved13);
    slot.pReserved13 = reinterpret_cast<void*>((word & ~uintptr_t(0xFF)) | (available ? 1u : 0u));
}

bool IsAvailable(const VideoCodecDllEx& slot) {
    return (reinterpret_cast<uintptr_t>(slot.pReserved13) & 0xFF) != 0;
}

// The picture and settings of the trial open of a hardware encoder.
tagBITMAPINFOHEADER TrialFormat() {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = 640;
    f.biHeight = 480;
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = MakeFourCC('I', '4', '2', '0');
    f.biSizeImage = 460800;
    return f;
}

Video_Encoder_Param TrialParam() {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = 1;
    p.nFrameRate = 15;
    p.nVBRQuality = 80;
    p.nQuality = 100;
    p.nBitRate = 250000;
    p.nKeyFrameInterval = 50;
    return p;
}

}  // namespace

CVideoCodecLoader g_videoCodecLoader;

void CodecLogPrintImpl(const char* file, int line, int /*level*/, const char* text) {
    WVideo::PFN_WVideoLog log = g_pVideoLog.load(std::memory_order_acquire);
    if (log != nullptr) log(file, line, "%s", text);
}

CVideoCodecLoader::CVideoCodecLoader()
    : m_source{ZMVCodecGetCountEx_VCodecWraper, ZMVCodecGetInfoEx_VCodecWraper}, m_slots{}, m_entries{} {}

CVideoCodecLoader::~CVideoCodecLoader() = default;

void CVideoCodecLoader::SetRowSource(const VCodecRowSource& source) {
    if (IsInited() || source.getCount == nullptr || source.getInfo == nullptr) return;
    m_source = source;
}

bool CVideoCodecLoader::Init(void* module) {
    std::call_once(m_once, [this, module] { Load(module); });
    return true;
}

void CVideoCodecLoader::Load(void* module) {
    m_hModule = module;
    m_nEntryCount = 0;
    ZMVCodecSetLogFuncEx_VCodecWraper(&CodecLogPrintImpl);
    const bool hwEncode = g_hwAccController.IsHWEncodeEnabled();

    int rows = 0;
    m_source.getCount(&rows);
    for (int i = 0; i < rows; ++i) {
        VideoCodecDllEx row{};
        if (m_source.getInfo(i, &row) != 0 || row.Info == nullptr) continue;
        VideoCodecPluginInfoEx info{};
        if (row.Info(&info) == nullptr) continue;
        // A hardware encoder joins only when hardware encoding is on and it opens for a test
        // picture: with hardware encoding off it stays out of the catalogue.
        if (row.EncOpen != nullptr && info.bHardware && info.bEncode) {
            if (!hwEncode) continue;
            const tagBITMAPINFOHEADER format = TrialFormat();
            const Video_Encoder_Param param = TrialParam();
            void* encoder = row.EncOpen(&param, &format);
            if (encoder == nullptr) continue;
            if (row.EncClose != nullptr) row.EncClose(encoder);
        }
        FileRow(row, info);
    }

    for (int s = 0; s < kSlotCount; ++s) {
        VideoCodecDllEx& slot = m_slots[s];
        SetAvailable(slot, kCatalogue[s].encoder ? slot.EncOpen != nullptr : slot.DecOpen != nullptr);
    }
    for (const AvailabilityLine& line : kAvailabilityLines)
        if (IsAvailable(m_slots[line.slot])) WVIDEO_LOG(kLoaderSource, "%s", line.text);
    WVIDEO_LOG(kLoaderSource, "Load  vcodec wrapper Success.\n");

    for (int s = 0; s < kSlotCount && m_nEntryCount < kMaxEntries; ++s) {
        if (!IsAvailable(m_slots[s])) continue;
        const CatalogueRow& c = kCatalogue[s];
        VCodecCatalogueEntry& e = m_entries[m_nEntryCount++];
        e.nCodecID = c.codecId;
        e.nPriority = c.priority;
        e.pDll = &m_slots[s];
        std::snprintf(e.szName, sizeof e.szName, "%s", c.name);
        e.bHardware = c.hardware;
        e.bEncoder = c.encoder;
        e.bNativeDecoder = c.nativeDecoder;
        e.bTemporalSvc = c.temporal;
        e.bSpatialSvc = c.spatial;
    }
    m_bInited.store(true, std::memory_order_release);
}

void CVideoCodecLoader::FileRow(const VideoCodecDllEx& row, const VideoCodecPluginInfoEx& info) {
    const uint32_t id = info.dwCodecID;
    const uint32_t kind = info.dwType;
    auto file = [&](int slot) { m_slots[slot] = row; };
    if (id == 2 && kind == kVCodecKindWMV9Dmo) {
        file(kSlotWmv9DmoDec);
        file(kSlotWmv9DmoEnc);
        WVIDEO_LOG(kLoaderSource, "Load vcodec wrapper wmv9 Enc/Decoder Success.");
    } else if (id == 5 && kind == kVCodecKindXvid) {
        file(kSlotXvidEnc);
        file(kSlotXvidDec);
        WVIDEO_LOG(kLoaderSource, "Load vcodec wrapper xvid Enc/Decoder Success.");
    } else if (id == 3 && kind == kVCodecKindOpenH264) {
        file(kSlotOpenH264Dec);
        file(kSlotOpenH264Enc);
        WVIDEO_LOG(kLoaderSource, "Load openh264 Enc/Decoder Success.");
    } else if (id == 3 && kind == kVCodecKindX264) {
        file(kSlotX264Enc);
        WVIDEO_LOG(kLoaderSource, "Load x264 Encoder Success.");
    } else if (id == 9 && kind == kVCodecKindX265) {
        file(kSlotX265Enc);
        WVIDEO_LOG(kLoaderSource, "Load x265 Encoder Success.");
    } else if (id == 6 && kind == kVCodecKindVpx) {
        file(kSlotVp8Dec);
        file(kSlotVp8Enc);
        WVIDEO_LOG(kLoaderSource, "Load external VP8 Enc/Decoder Success.");
    } else if (id == 7 && kind == kVCodecKindVpx) {
        file(kSlotVp9Dec);
        file(kSlotVp9Enc);
        WVIDEO_LOG(kLoaderSource, "Load external VP9 Enc/Decoder Success.");
    } else if (id == 3 && kind == kVCodecKindNativeHwDec) {
        file(kSlotNativeH264Dec);
    } else if (id == 9 && kind == kVCodecKindNativeHwDec) {
        file(kSlotNativeH265Dec);
    } else if (id == 3 && kind == kVCodecKindFFmpegDec && info.bDecode) {
        file(kSlotFFH264Dec);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg H264 decoder Success.");
    } else if (id == 9 && kind == kVCodecKindFFmpegDec && info.bDecode) {
        file(kSlotFFH265Dec);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg H265 decoder Success.");
    } else if (id == 2 && kind == kVCodecKindFFmpegDec) {
        file(kSlotFFWmv9Dec);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg wmv9 decoder Success.");
    } else if (id == 6 && kind == kVCodecKindFFmpegDec) {
        file(kSlotFFVp8Dec);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg VP8 decoder success.");
    } else if (id == 7 && kind == kVCodecKindFFmpegDec) {
        file(kSlotFFVp9Dec);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg VP9 decoder success.");
    } else if (id == 3 && kind == kVCodecKindFFmpegHwEnc && info.bEncode) {
        file(kSlotVtH264Enc);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg H264 VideoToolBox Encoder Success.");
    } else if (id == 9 && kind == kVCodecKindFFmpegHwEnc && info.bEncode) {
        file(kSlotVtH265Enc);
        WVIDEO_LOG(kLoaderSource, "Load ffmpeg H265 VideoToolBox Encoder Success.");
    }
}

VideoCodecDllEx* CVideoCodecLoader::FindCodecById(int codecId, bool isEncoder, bool isHardware, bool needTemporal,
                                                  bool needSpatial) const {
    const VCodecCatalogueEntry* best = nullptr;
    int32_t bestPriority = 0;
    const uint32_t n = EntryCount();
    for (uint32_t i = 0; i < n; ++i) {
        const VCodecCatalogueEntry& e = m_entries[i];
        if (e.nCodecID != codecId || (e.bEncoder != 0) != isEncoder || (e.bHardware != 0) != isHardware) continue;
        if (e.bTemporalSvc < uint8_t(needTemporal) || e.bSpatialSvc < uint8_t(needSpatial)) continue;
        if (e.nPriority > bestPriority) {
            best = &e;
            bestPriority = e.nPriority;
        }
    }
    if (best != nullptr) {
        WVIDEO_LOG(kLoaderSource, "cszShortName:%s, isEncoder:%d, isHWAccel:%d,bSupportSVC_S:%d\n", best->szName,
                   int(best->bEncoder), int(best->bHardware), int(best->bSpatialSvc));
        return best->pDll;
    }
    if (isHardware) WVIDEO_LOG(kLoaderSource, "not find hw codec codecid:%d, isencoder:%d", codecId, int(isEncoder));
    return nullptr;
}

const char* CVideoCodecLoader::GetCodecNameByDll(const VideoCodecDllEx* dll) const {
    const uint32_t n = EntryCount();
    for (uint32_t i = 0; dll != nullptr && i < n; ++i)
        if (m_entries[i].pDll == dll) return m_entries[i].szName;
    return "Unknown codec";
}

void CVideoCodecLoader::Release() {
    for (WBASELIB::WDynamicLibrary& library : m_libraries) library.FreeLibrary();
}

}  // namespace WVideo
