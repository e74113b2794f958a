#include "ZODudu/rfb/Video.h"

#include <climits>
#include <cmath>

#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "framecore/base/WTime.h"

namespace rfb {

namespace {

LogWriter videoEncLog("VideoEncoder");
LogWriter videoDecLog("VideoDecoder");

constexpr int kVideoKeyInterval = 14999;  // ms after a key frame before the next is asked for
constexpr uint32_t kVideoHugeFrame = 0x100000;
constexpr uint32_t kVideoRateReport = 15000;

bool videoFormatUsable(const PixelFormat& pf) { return pf.trueColour && (pf.bpp == 16 || pf.bpp == 32); }

// The RGB side of the conversion for the client's format.
tagBITMAPINFOHEADER videoRgbFormat(int w, int h, const PixelFormat& pf) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = uint16_t(pf.bpp);
    f.biCompression = pf.bpp == 16 && pf.greenMax == 31 ? MakeFourCC('R', 'G', 'B', '5') : 0;
    f.biSizeImage = uint32_t(uint64_t(pf.bpp) * uint64_t(w) * uint64_t(h) / 8);
    return f;
}

tagBITMAPINFOHEADER videoI420Format(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = kFourCCI420;
    f.biSizeImage = uint32_t(uint64_t(w) * uint64_t(h) * 12 / 8);
    return f;
}

}  // namespace

IntParameter VideoEncoder::codecID("codecID", "codecID", 3);
IntParameter VideoEncoder::qualityLevel("qualityLevel", "qualityLevel", 35);
IntParameter VideoEncoder::frameRate("frameRate", "frameRate", 16);
BoolParameter VideoEncoder::forceKeyFrame("forceKeyFrame", "forceKeyFrame", false);
BoolParameter VideoEncoder::enableSVC("enableSVC", "enableSVC", true);
BoolParameter VideoEncoder::isNetImageUpright("isNetImageUpright", "isNetImageUpright", false);
BoolParameter VideoDecoder::isNetImageUpright("isNetImageUpright", "isNetImageUpright", false);

// -- encoder

Encoder* VideoEncoder::create(SMsgWriter* writer) { return new VideoEncoder(writer); }

VideoEncoder::VideoEncoder(SMsgWriter* writer_) : writer(writer_) {}

VideoEncoder::~VideoEncoder() { close(); }

void VideoEncoder::close() {
    VIDEO_Encode_StopCompress(codec);
    codec = VCodecHandle{};
    TImage_Convert_Destroy(converter);
    converter = nullptr;
    i420.clear();
    i420.shrink_to_fit();
}

int32_t VideoEncoder::bitRate(int w, int h, int quality, int rate) {
    const double area = double(w) * double(h);
    const double x = std::pow(2.0, std::log10(area / 76800.0) / 0.47712125471966244);
    const double b = 20000.0 * x;
    const double v = (b + (quality - 50) * 1.4 / 50.0 * b) * rate;
    if (!(v > double(INT32_MIN)) || !(v < double(INT32_MAX))) return v > 0 ? INT32_MAX : INT32_MIN;
    return int32_t(v);
}

bool VideoEncoder::open(int w, int h, const PixelFormat& pf) {
    const int quality = qualityLevel;
    const int id = codecID;
    const int rate = frameRate;
    const tagBITMAPINFOHEADER src = videoRgbFormat(w, h, pf);
    const tagBITMAPINFOHEADER dst = videoI420Format(w, h);

    converter = TImage_Convert_Create();
    if (!converter || !TImage_Convert_SetFormat(converter, src, dst, isNetImageUpright)) {
        videoEncLog.error("TImage_Convert_SetFormat failed.\n");
        close();
        return false;
    }
    try {
        i420.assign(size_t(dst.biSizeImage), 0);
    } catch (const std::bad_alloc&) {
        close();
        return false;
    }

    Video_Encoder_Param p{};
    p.nEncoderID = id;
    p.nEncoderMode = 0;
    p.nFrameRate = rate;
    p.nVBRQuality = quality;
    p.nQuality = quality;
    p.nKeyFrameInterval = 15 * rate;
    p.nBitRate = bitRate(w, h, quality, rate);
    p.cTemporalLayerNum = 1;
    p.cSpatialLayerNum = 1;
    p.cQualityLayerNum = 1;
    videoEncLog.info("param.nFrameRate %d, param.nVBRQuality %d, param.nBitRate %d", p.nFrameRate, p.nVBRQuality,
                     p.nBitRate);
    if (enableSVC) {
        p.cSvc = 1;
        p.cTemporalLayerNum = 4;
        p.cSpatialLayerNum = 1;
        p.cQualityLayerNum = 1;
        p.svcInfo.wWidth[0] = uint16_t(w);
        p.svcInfo.wHeight[0] = uint16_t(h);
        p.svcInfo.dwBitrate[0] = uint32_t(p.nBitRate);
        videoEncLog.info("enable SVC encoding");
    }

    codec = VIDEO_Encode_StartCompress2(p, dst, true);
    if (!VIDEO_Codec_IsValid(codec)) {
        videoEncLog.error("failed to create video encoder,width = %d,height = %d,bitcount = %d,codec = %d,quality = %d.\n",
                          w, h, pf.bpp, id, quality);
        close();
        return false;
    }
    param = p;
    openWidth = w;
    openHeight = h;
    openCodecId = id;
    openPF = pf;
    openQuality = quality;
    videoEncLog.info("create video encoder,width = %d,height = %d,bitcount = %d,codec = %d,quality = %d.\n", w, h,
                     pf.bpp, id, quality);
    return true;
}

int VideoEncoder::Compress(const Rect& r, ImageGetter* ig, Rect*) {
    const PixelFormat& pf = writer->connParams()->pf();
    if (!videoFormatUsable(pf)) return 0;
    const int w = r.width() & ~1;
    const int h = r.height() & ~1;
    if (w <= 0 || h <= 0) return 0;

    if (isOpen() && (w != openWidth || h != openHeight || int(qualityLevel) != openQuality ||
                     int(codecID) != openCodecId || !pf.equal(openPF)))
        close();
    if (!isOpen() && !open(w, h, pf)) return 0;

    if (outBuf.empty()) {
        try {
            outBuf.assign(outBufSize, 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    const long long area = (long long)w * h;
    if (area > INT_MAX) {
        videoEncLog.error("failed to getImageBuf.\n");
        return 0;
    }
    int nPixels = 0;
    rdr::U8* image = nullptr;
    try {
        image = writer->getImageBuf(int(area), int(area), &nPixels);
    } catch (const rdr::Exception&) {
        image = nullptr;
    }
    if (!image || nPixels < area) {
        videoEncLog.error("failed to getImageBuf.\n");
        return 0;
    }
    ig->getImage(image, Rect(r.tl.x, r.tl.y, r.tl.x + w, r.tl.y + h), w);
    const int bytesPerPixel = pf.bpp / 8;
    TImage_Convert_Convert(converter, image, unsigned(area * bytesPerPixel), bytesPerPixel * w, i420.data(), w);

    Video_Code_Frame frame{};
    frame.pData = i420.data();
    frame.nDataLen = uint32_t(i420.size());
    frame.pOutBuf = outBuf.data() + 1;
    frame.nOutDataLen = uint32_t(outBuf.size() - 1);
    frame.bKeyFrame = 0;

    const uint32_t now = WBASELIB::GetTickCount();
    // Only one encoder takes a forced key frame: the request is cleared as it is read.
    if (forceKeyFrame.exchange(false) || uint32_t(now - lastKeyFrame) > uint32_t(kVideoKeyInterval))
        frame.bKeyFrame = 1;

    if (!VIDEO_Encode_Compress(codec, frame)) {
        videoEncLog.error("failed to compress video.\n");
        return 0;
    }
    const uint32_t n = frame.nOutDataLen;
    if (n >= outBuf.size()) {  // the codec wrote past what it was given: nothing of it can be sent
        videoEncLog.error("failed to compress video.\n");
        return 0;
    }
    if (n >= kVideoHugeFrame) videoEncLog.debug("VIDEO_Encode_Compress,huge frame,frame len = %d.\n", int(n));
    if (frame.bKeyFrame) lastKeyFrame = WBASELIB::GetTickCount();
    outBuf[0] = uint8_t((int(codecID) << 4) | (frame.bKeyFrame ? 1 : 0));
    return int(n + 1);
}

bool VideoEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    const int len = Compress(r, ig, nullptr);
    if (len == 0) return false;
    const Rect r2(r.tl.x, r.tl.y, r.tl.x + openWidth, r.tl.y + openHeight);
    writer->startRect(r2, encodingVideo);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(rdr::U32(len));
    os->writeBytes(outBuf.data(), len);
    writer->endRect();
    if (actual) *actual = r2;
    return true;
}

// -- decoder

Decoder* VideoDecoder::create(CMsgReader* reader) { return new VideoDecoder(reader); }

VideoDecoder::VideoDecoder(CMsgReader* reader_) : reader(reader_), lastReport(WBASELIB::GetTickCount()) {}

VideoDecoder::~VideoDecoder() { close(); }

void VideoDecoder::close() {
    VIDEO_Decode_StopDecompress(codec);
    codec = VCodecHandle{};
    TImage_Convert_Destroy(converter);
    converter = nullptr;
    rgb.clear();
    rgb.shrink_to_fit();
    openCodecId = -1;
    openWidth = openHeight = 0;
}

bool VideoDecoder::open(int codecId, int w, int h, const PixelFormat& pf) {
    const tagBITMAPINFOHEADER yuv = videoI420Format(w, h);
    const tagBITMAPINFOHEADER out = videoRgbFormat(w, h, pf);
    converter = TImage_Convert_Create();
    if (!converter || !TImage_Convert_SetFormat(converter, yuv, out, isNetImageUpright)) {
        videoDecLog.error("TImage_Convert_SetFormat failed");
        close();
        return false;
    }
    try {
        rgb.assign(size_t(w) * size_t(h) * size_t(pf.bpp / 8), 0);
    } catch (const std::bad_alloc&) {
        close();
        return false;
    }
    codec = VIDEO_Decode_StartDecompress(codecId, yuv);
    if (!VIDEO_Codec_IsValid(codec)) {
        videoDecLog.error("VIDEO_Decode_StartDecompress failed");
        close();
        return false;
    }
    openCodecId = codecId;
    openWidth = w;
    openHeight = h;
    openPF = pf;
    videoDecLog.info("VIDEO_Decode_StartDecompress success,code = %d,width = %d,height = %d,bpp = %d", codecId, w, h,
                     pf.bpp);
    return true;
}

void VideoDecoder::readRect(const Rect& r, CMsgHandler* handler_) {
    handler = handler_;
    const PixelFormat pf = handler->cp.pf();
    if (pf.bpp != 16 && pf.bpp != 32) return;
    rdr::InStream* is = reader->getInStream();
    const rdr::U32 len = is->readU32();
    if (len < 2) return;
    const rdr::U8 header = is->readU8();
    const int codecId = header >> 4;
    const int keyFlag = header & 0x0F;
    const rdr::U32 n = len - 1;
    if (n > rdr::U32(INT_MAX)) throw rdr::BadDataException("VideoDecoder: codec data past the received data");
    const int w = r.width();
    const int h = r.height();

    if (isOpen() && (codecId != openCodecId || w != openWidth || h != openHeight || !pf.equal(openPF))) close();
    if (!isOpen()) {
        if (keyFlag == 0) {
            is->skip(int(n));
            return;
        }
        // A picture whose buffers cannot be addressed is refused like a codec that cannot be had.
        const long long area = (long long)w * h;
        if (w <= 0 || h <= 0 || area * 4 > INT_MAX || !open(codecId, w, h, pf)) {
            if (w <= 0 || h <= 0 || area * 4 > INT_MAX) videoDecLog.error("VIDEO_Decode_StartDecompress failed");
            is->skip(int(n));
            return;
        }
    }

    rdr::U8* scratch = nullptr;
    try {
        scratch = reader->getImageBuf(w * h);
    } catch (const rdr::Exception&) {
        scratch = nullptr;
    }
    if (!scratch) {
        videoDecLog.error("getImageBuf failed.");
        return;
    }

    // The codec reads the bytes where they lie in the stream's buffer: they must all be there.
    if (is->getend() - is->getptr() < long(n)) {
        try {
            is->check(int(n));
        } catch (const rdr::Exception&) {
        }
        if (is->getend() - is->getptr() < long(n))
            throw rdr::BadDataException("VideoDecoder: codec data past the received data");
    }

    Video_Code_Frame frame{};
    frame.pData = const_cast<rdr::U8*>(is->getptr());
    frame.nDataLen = n;
    frame.pOutBuf = scratch;
    frame.nOutDataLen = uint32_t(size_t(w) * size_t(h) * 12 / 8);
    frame.bKeyFrame = uint8_t(keyFlag);
    if (!VIDEO_Decode_Decompress(codec, frame)) {
        videoDecLog.error("VIDEO_Decode_Decompress failed");
        is->skip(int(n));
        return;
    }

    frames++;
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - lastReport;
    if (elapsed >= kVideoRateReport) {
        videoDecLog.info("dec framerate[%d]", int((long long)frames * 1000 / elapsed));
        frames = 0;
        lastReport = now;
    }
    is->skip(int(n));
    const int bytesPerPixel = pf.bpp / 8;
    TImage_Convert_Convert(converter, scratch, unsigned(size_t(w) * size_t(h) * 12 / 8), w, rgb.data(),
                           bytesPerPixel * w);
    RectInfo info;
    info.encoding = encodingVideo;
    info.length = len;
    handler->imageRect(r, rgb.data(), info);
}

}  // namespace rfb
