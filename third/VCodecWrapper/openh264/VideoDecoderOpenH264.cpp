#include "third/VCodecWrapper/openh264/VideoDecoderOpenH264.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZODudu/WVideo/TImageFilter.h"
#include "third/VCodecWrapper/CodecLog.h"
#include "third/VCodecWrapper/openh264/VideoEncoderOpenH264.h"

namespace {

const char* const kOpenH264DecSource = "third/VCodecWrapper/openh264/VideoDecoderOpenH264.cpp";

}  // namespace

CVideoDecoderOpenH264::~CVideoDecoderOpenH264() {
    StopDecompress();
}

bool CVideoDecoderOpenH264::StartDecompress(const tagBITMAPINFOHEADER& format) {
    m_format = format;
    const bool yv12 = format.biCompression == MakeFourCC('Y', 'V', '1', '2');
    if (format.biCompression != MakeFourCC('I', '4', '2', '0') && !yv12) {
        CodecLogPrint(kOpenH264DecSource, "Invalid input format.\n");
        return false;
    }
    if (WelsCreateDecoder(&m_pDecoder) != 0 || m_pDecoder == nullptr) {
        m_pDecoder = nullptr;
        CodecLogPrint(kOpenH264DecSource, "Unable to create decoder");
        return false;
    }
    WelsTraceCallback trace = libopenh264_trace_callback;
    m_pDecoder->SetOption(DECODER_OPTION_TRACE_CALLBACK, &trace);
    int traceLevel = WELS_LOG_WARNING;
    m_pDecoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &traceLevel);
    SDecodingParam param;
    std::memset(&param, 0, sizeof param);
    param.uiTargetDqLayer = UCHAR_MAX;
    param.eEcActiveIdc = ERROR_CON_SLICE_COPY;
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_SVC;
    if (m_pDecoder->Initialize(&param) != 0) {
        CodecLogPrint(kOpenH264DecSource, "Initialize failed");
        return false;
    }
    if (yv12) {
        if (format.biWidth <= 0 || format.biHeight <= 0) {
            CodecLogPrint(kOpenH264DecSource, "Create decoder converter failed.\n");
            return false;
        }
        tagBITMAPINFOHEADER i420 = format;
        i420.biCompression = MakeFourCC('I', '4', '2', '0');
        i420.biBitCount = 12;
        i420.biSizeImage = uint32_t(uint64_t(format.biWidth) * uint64_t(format.biHeight) * 12 / 8);
        m_pConverter = TImage_Convert_Create();
        if (m_pConverter != nullptr && TImage_Convert_SetFormat(m_pConverter, i420, format, false) == 0) {
            TImage_Convert_Destroy(m_pConverter);
            m_pConverter = nullptr;
        }
        if (m_pConverter != nullptr) {
            m_nStagingSize = i420.biSizeImage;
            m_pStaging = static_cast<uint8_t*>(std::malloc(m_nStagingSize));
        }
        if (m_pConverter == nullptr || m_pStaging == nullptr) {
            CodecLogPrint(kOpenH264DecSource, "Create decoder converter failed.\n");
            return false;
        }
    }
    m_nFrames = 0;
    return true;
}

bool CVideoDecoderOpenH264::Decompress(Video_Code_Frame& frame) {
    const uint32_t capacity = frame.nOutDataLen;
    frame.nOutDataLen = 0;
    if (m_pDecoder == nullptr || frame.pData == nullptr || frame.nDataLen == 0 || frame.nDataLen > INT_MAX)
        return false;
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    SBufferInfo info;
    std::memset(&info, 0, sizeof info);
    // Decoded at once rather than when the next frame shows that this one is complete. (The
    // library still holds back one picture of a stream whose SPS is not of a baseline profile:
    // it keeps a picture for reordering until the next one arrives.)
    const DECODING_STATE state = m_pDecoder->DecodeFrameNoDelay(frame.pData, int(frame.nDataLen), planes, &info);
    if (state != dsErrorFree || info.iBufferStatus != 1 || planes[0] == nullptr) return false;
    const int decodedW = info.UsrData.sSystemBuffer.iWidth;
    const int decodedH = info.UsrData.sSystemBuffer.iHeight;
    frame.wDecWidth8 = uint16_t(decodedW / 8);
    frame.wDecHeight8 = uint16_t(decodedH / 8);

    // The picture written: the decoded one for "I420"; the format's size for "YV12", whose
    // converter reads a picture of that size.
    int w = decodedW;
    int h = decodedH;
    uint8_t* dst = frame.pOutBuf;
    size_t room = capacity;
    if (m_pConverter != nullptr) {
        w = m_format.biWidth;
        h = m_format.biHeight;
        if (decodedW < w || decodedW - w > 7 || decodedH < h || decodedH - h > 7) {
            CodecLogPrint(kOpenH264DecSource, "Decoded picture %d x %d does not match the output %d x %d.", decodedW,
                          decodedH, w, h);
            return false;
        }
        dst = m_pStaging;
        room = m_nStagingSize;
    }
    const size_t written = size_t(w) * h + 2 * size_t(w / 2) * size_t(h / 2);
    if (dst == nullptr || written > room) {
        CodecLogPrint(kOpenH264DecSource, "Decoded picture of %zu bytes does not fit the output of %zu.", written,
                      room);
        return false;
    }
    const int lumaStride = info.UsrData.sSystemBuffer.iStride[0];
    const int chromaStride = info.UsrData.sSystemBuffer.iStride[1];
    uint8_t* out = dst;
    for (int y = 0; y < h; ++y, out += w)
        std::memcpy(out, planes[0] + size_t(y) * lumaStride, size_t(w));
    for (int p = 1; p <= 2; ++p) {
        for (int y = 0; y < h / 2; ++y, out += w / 2)
            std::memcpy(out, planes[p] + size_t(y) * chromaStride, size_t(w / 2));
    }
    if (m_pConverter != nullptr) {
        const int dstStride = m_format.biWidth * (m_format.biBitCount / 8);
        // The converter writes a luma plane of dstStride x height and two chroma planes of a
        // quarter of that, whatever the format's image size says.
        const uint64_t lumaBytes = uint64_t(dstStride > 0 ? dstStride : 0) * uint64_t(h);
        const uint64_t converted = lumaBytes + 2 * (lumaBytes / 4);
        const uint64_t need = converted > m_format.biSizeImage ? converted : m_format.biSizeImage;
        if (frame.pOutBuf == nullptr || need > capacity ||
            TImage_Convert_Convert(m_pConverter, m_pStaging, m_nStagingSize, m_format.biWidth, frame.pOutBuf,
                                   dstStride) != 0) {
            CodecLogPrint(kOpenH264DecSource, "Converted picture of %llu bytes does not fit the output of %u.",
                          (unsigned long long)need, capacity);
            return false;
        }
        frame.nOutDataLen = m_format.biSizeImage;
    } else {
        frame.nOutDataLen = uint32_t(written);
    }
    ++m_nFrames;
    return true;
}

void CVideoDecoderOpenH264::StopDecompress() {
    if (m_pDecoder != nullptr) {
        m_pDecoder->Uninitialize();
        WelsDestroyDecoder(m_pDecoder);
        m_pDecoder = nullptr;
    }
    if (m_pConverter != nullptr) {
        TImage_Convert_Destroy(m_pConverter);
        m_pConverter = nullptr;
    }
    std::free(m_pStaging);
    m_pStaging = nullptr;
    m_nStagingSize = 0;
}

void* OpenH264DecoderOpen_VCodecWraper(void*, const tagBITMAPINFOHEADER* format) {
    if (format == nullptr) return nullptr;
    auto* decoder = new (std::nothrow) CVideoDecoderOpenH264();
    if (decoder == nullptr) return nullptr;
    if (!decoder->StartDecompress(*format)) {
        decoder->StopDecompress();
        delete decoder;
        return nullptr;
    }
    return decoder;
}

int32_t OpenH264DecoderFrameDec_VCodecWraper(void* decoder, Video_Code_Frame* frame, bool) {
    if (decoder == nullptr || frame == nullptr) return 0;
    return static_cast<CVideoDecoderOpenH264*>(decoder)->Decompress(*frame) ? 1 : 0;
}

void OpenH264DecoderClose_VCodecWraper(void* decoder) {
    if (decoder == nullptr) return;
    auto* dec = static_cast<CVideoDecoderOpenH264*>(decoder);
    dec->StopDecompress();
    delete dec;
}
