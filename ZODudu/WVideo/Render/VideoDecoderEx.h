// A software decoder on FFmpeg for H.264, WMV9 and VP8 that converts each decoded picture into
// an output pixel format (0 BGRA, 1 RGB24, 2 RGB565 little-endian, 3 YUV420P, any other value
// RGB565 little-endian) of inPicWidth x inPicHeight and hands it to its delegate. A decoded
// picture of another size is scaled to the output size.
//
// WMV9 frames carry the framing the FFmpeg codec adapter reads (FFReadWmv9Framing): 'I' with a
// sequence header, which opens the codec (and reopens it when it changes), or one other byte.
//
// Threads and locks: one recursive lock of the decoder, held by start, stop and decode; the
// delegate is called with it held, on the decoding thread, and may call the decoder again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class VideoDecoderEx;

class VideoDecoderDelegateEx {
public:
    virtual ~VideoDecoderDelegateEx() = default;
    // The converted picture; valid until the next decode.
    virtual void decoderOutput(VideoDecoderEx* decoder, const uint8_t* data, size_t length) = 0;
};

class VideoDecoderEx {
public:
    static constexpr int kCodecH264 = 3;
    static constexpr int kCodecWMV9 = 2;
    static constexpr int kCodecVP8 = 6;

    VideoDecoderEx();
    explicit VideoDecoderEx(VideoDecoderDelegateEx* delegate);
    ~VideoDecoderEx();
    VideoDecoderEx(const VideoDecoderEx&) = delete;
    VideoDecoderEx& operator=(const VideoDecoderEx&) = delete;

    // H.264. A decoder that is started is stopped first.
    bool startDecoder() { return startDecoder(kCodecH264); }
    // False for another codec type or when the codec or scaler cannot be set up.
    bool startDecoder(int codecType);
    void decodeBuffer(const uint8_t* data, size_t length);
    void stopDecoder();

    VideoDecoderDelegateEx* delegate() const { return m_delegate; }
    void setDelegate(VideoDecoderDelegateEx* delegate) { m_delegate = delegate; }
    int inPicWidth() const { return m_inPicWidth; }
    void setInPicWidth(int v) { m_inPicWidth = v; }
    int inPicHeight() const { return m_inPicHeight; }
    void setInPicHeight(int v) { m_inPicHeight = v; }
    int frameRate() const { return m_frameRate; }
    void setFrameRate(int v) { m_frameRate = v; }
    int outputFormat() const { return m_outputFormat; }
    void setOutputFormat(int v) { m_outputFormat = v; }

    // For tests.
    bool codecOpened() const;
    bool frameReady() const { return m_frameReady; }
    size_t outputLength() const { return size_t(m_outputBufLen); }
    const AVCodecContext* codecContext() const { return m_codecCtx; }

private:
    void commonInit();
    bool preHandleWMV9FrameWithBuffer(const uint8_t*& data, size_t& length);
    bool OpenWmv9();

    int m_inPicWidth = 0;
    int m_inPicHeight = 0;
    int m_frameRate = 0;
    VideoDecoderDelegateEx* m_delegate = nullptr;
    int m_outputFormat = 2;
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_codecCtx = nullptr;
    AVFrame* m_srcFrame = nullptr;
    AVFrame* m_dstFrame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_convertCtx = nullptr;
    uint8_t* m_outputBuf = nullptr;
    int m_outputBufLen = 0;
    // The output picture's shape as the buffer was sized at start; the properties may change
    // meanwhile and take effect with the next start.
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_outPixFmt = 0;  // an AVPixelFormat
    bool m_outputInit = false;
    bool m_frameReady = false;
    int m_codecType = 0;
    bool m_bCodecOpened = false;
    uint8_t m_pbPrivateData[16] = {};
    int m_nPrivateDataLen = 0;
    uint8_t* m_input = nullptr;  // the coded frame with FFmpeg's zeroed padding behind it
    size_t m_inputCapacity = 0;
    mutable std::recursive_mutex m_lock;
};
