// Video (8): one rectangle as one compressed video frame of the codec API
// (ZODudu/WVideo/VideoCode). The rectangle's payload:
//   U32 L      the bytes that follow
//   U8 header  codec id in the high four bits, 1 in the low four bits for a key frame
//   L - 1      one frame exactly as the codec produced it
// The picture is the rectangle in I420, made from and decoded back into the client's pixel
// format: 32 bits per pixel are the bytes blue, green, red, unused in memory order, 16 bits per
// pixel 5-5-5 when the green maximum is 31, else 5-6-5; other formats take no part. With
// "isNetImageUpright" false the picture on the wire is upside down (its first row is the
// rectangle's last); both ends must agree on the parameter.
//
// Both sides keep their codec open between rectangles and open it again only when a setting it
// was made with changes; a decoder opens only on a key frame.
//
// The parameters are process-wide and shared by every encoder and decoder; their values are
// atomics, and "forceKeyFrame" is taken by exactly one encoder. Each encoder or decoder belongs
// to the thread that drives its connection and takes no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/PixelFormat.h"

namespace rfb {

class VideoEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    // Closes the codec and frees the converter and buffers.
    ~VideoEncoder() override;

    // One rectangle of r's top-left corner and r's size cut to even numbers. True when written
    // (*actual, when given, gets the rectangle announced); false, writing nothing, when the
    // client's pixel format cannot take part or the converter, a buffer, the codec or the
    // compression fails. The next rectangle tries again.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
    // The payload length L with the payload in the output buffer, or 0 on any failure.
    int Compress(const Rect& r, ImageGetter* ig, Rect* unused);

    // The bit rate an encoder of w x h pixels opens with: 20000 times 2 to the base-3 logarithm
    // of the area over 320 x 240, scaled by (quality - 50) x 1.4 / 50, times the frame rate.
    static int32_t bitRate(int w, int h, int quality, int frameRate);
    // The settings the open encoder was made with (zero before the first one).
    const Video_Encoder_Param& openParams() const { return param; }
    bool isOpen() const { return VIDEO_Codec_IsValid(codec); }

    static IntParameter codecID;
    static IntParameter qualityLevel;
    static IntParameter frameRate;
    static BoolParameter forceKeyFrame;
    static BoolParameter enableSVC;
    static BoolParameter isNetImageUpright;

    static constexpr uint32_t outBufSize = 0x400000;

private:
    explicit VideoEncoder(SMsgWriter* writer);
    void close();
    bool open(int w, int h, const PixelFormat& pf);

    SMsgWriter* writer;
    std::vector<uint8_t> outBuf;  // header byte, then the codec's bytes
    VCodecHandle codec{};
    Video_Encoder_Param param{};
    int openCodecId = 0, openWidth = 0, openHeight = 0, openQuality = 0;
    PixelFormat openPF;
    uint32_t lastKeyFrame = 0;
    void* converter = nullptr;
    std::vector<uint8_t> i420;
};

class VideoDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~VideoDecoder() override;

    // Reads one rectangle (the whole payload once its length is read, but for the cases below) and
    // hands the picture to handler->imageRect with a RectInfo of encoding 8 and length L. No picture
    // for: a client format other than 16 or 32 bits per pixel (nothing read), L below 2, a closed
    // decoder and no key frame, a converter, buffer or codec that cannot be had, or bytes the codec
    // refuses. Codec bytes past the received data throw rdr::BadDataException.
    void readRect(const Rect& r, CMsgHandler* handler) override;

    bool isOpen() const { return VIDEO_Codec_IsValid(codec); }

    static BoolParameter isNetImageUpright;

private:
    explicit VideoDecoder(CMsgReader* reader);
    void close();
    bool open(int codecId, int w, int h, const PixelFormat& pf);

    CMsgReader* reader;
    CMsgHandler* handler = nullptr;
    VCodecHandle codec{};
    int openCodecId = -1, openWidth = 0, openHeight = 0;
    PixelFormat openPF;
    void* converter = nullptr;
    std::vector<uint8_t> rgb;
    int frames = 0;
    uint32_t lastReport;
};

}  // namespace rfb
