// The H.264 encoder facade over the file-based encoder (AVEncoder): MyH264VideoEncoder turns the
// encoder's NAL units into Annex B frames (parameter sets in front of key frames), and
// H264EncoderIOSHD offers one synchronous call that takes a raw picture and gives back the oldest
// encoded frame finished so far. VideoCodecFactory makes the encoder and the software decoder.
//
// Threads and locks. The facade is driven from one caller thread (start, compress, stop);
// encoded frames arrive on the encoder's read queue. H264EncoderIOSHD guards its frame queue
// with m_queueLock (a leaf). MyH264VideoEncoder guards its configuration and delegate with
// m_lock and calls the delegate with it held, from the encoder's read queue, while the encoder
// holds its block lock (AVEncoder.h): the delegate may not start or stop that encoder. Stopping
// returns once no output can reach the delegate any more.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "ZODudu/WVideo/Render/AVEncoder.h"

namespace zmmedia {
class PixelBuffer;
}
class H264VideoEncoderProtocol;
class VideoDecoderEx;

// One encoded frame.
struct EncodeOutFrame {
    bool bKeyFrame = false;
    NALData data;
};

class H264VideoEncoderDelegate {
public:
    virtual ~H264VideoEncoderDelegate() = default;
    virtual void encoderOutput(H264VideoEncoderProtocol* encoder, const NALData& frame, bool isKeyFrame) = 0;
};

class H264VideoEncoderProtocol {
public:
    virtual ~H264VideoEncoderProtocol() = default;
    virtual void initWithDelegate(H264VideoEncoderDelegate* delegate) = 0;
    virtual bool startEncoder() = 0;
    virtual bool stopEncoder() = 0;
    virtual bool encodePixelBuffer(zmmedia::PixelBuffer& buffer) = 0;
    // Empty: the parameter sets travel in front of key frames.
    virtual NALData wantSPSAndPPSData() = 0;
    virtual NALData wantSPSData() = 0;
    virtual NALData wantPPSData() = 0;

    virtual H264VideoEncoderDelegate* delegate() const = 0;
    virtual void setDelegate(H264VideoEncoderDelegate* delegate) = 0;
    // The numbers; profileLevel and inPixelBufferFormat are kept only.
    int frameRate = 0;
    int keyFrameInterval = 0;
    int profileLevel = 0;
    int inPicHeight = 0;
    int inPicWidth = 0;
    int bitRate = 0;
    uint32_t inPixelBufferFormat = 0;

    static bool softwareAvailable() { return false; }
    static bool deviceSupportsVideoEncoding() { return true; }
    static int maximumFrameWidth() { return 1920; }
    static int maximumFrameHeight() { return 1080; }
};

class MyH264VideoEncoder : public H264VideoEncoderProtocol {
public:
    MyH264VideoEncoder() = default;
    ~MyH264VideoEncoder() override;

    void initWithDelegate(H264VideoEncoderDelegate* delegate) override { setDelegate(delegate); }
    // False when the encoder's folder cannot be made.
    bool startEncoder() override;
    bool stopEncoder() override;
    // True; the picture is passed on while started.
    bool encodePixelBuffer(zmmedia::PixelBuffer& buffer) override;
    NALData wantSPSAndPPSData() override { return {}; }
    NALData wantSPSData() override { return {}; }
    NALData wantPPSData() override { return {}; }
    H264VideoEncoderDelegate* delegate() const override;
    void setDelegate(H264VideoEncoderDelegate* delegate) override;

    // The steps behind the encoder's two blocks (public for tests).
    void onParams(const NALData& avcC);
    void onOutput(const std::vector<NALData>& nalus, bool keyFrame);
    // The encoder underneath while started (tests).
    std::shared_ptr<AVEncoder> encoder() const;

private:
    mutable std::mutex m_lock;
    H264VideoEncoderDelegate* m_delegate = nullptr;
    std::shared_ptr<AVEncoder> m_encoder;
    NALData m_configData;
    std::unique_ptr<avcCHeader> m_avcHeader;
};

class H264EncoderIOSHD : public H264VideoEncoderDelegate {
public:
    H264EncoderIOSHD();
    ~H264EncoderIOSHD() override;

    // Format: 0 BGRA, 1 RGB24, 2 big-endian RGB 565, anything else planar 4:2:0. False when
    // already started or when the encoder does not start.
    bool startEncoderWithWidth(int width, int height, int format, int frameRate, int bitrate, int keyFrameInterval);
    // Encodes the picture and hands back the oldest finished frame. *outputLen is the output
    // buffer's capacity on entry and the frame's length on return; a frame that does not fit is
    // kept queued, false returned and its length written. False too when not started, for a
    // picture shorter than its planes or longer than the buffer, and when no frame is finished.
    bool compressWithInBuffer(const uint8_t* input, int inputLen, uint8_t* output, int* outputLen, bool* isKeyFrame);
    void encoderOutput(H264VideoEncoderProtocol* encoder, const NALData& frame, bool isKeyFrame) override;
    void stopEncoder();

    size_t queuedFrames() const;
    H264VideoEncoderProtocol* encoder() const { return m_encoder.get(); }
    uint32_t pixelFormat() const { return m_type; }

private:
    std::unique_ptr<H264VideoEncoderProtocol> m_encoder;
    int m_nWidth = 0;
    int m_nHeight = 0;
    uint32_t m_type = 0;
    mutable std::mutex m_queueLock;
    std::deque<EncodeOutFrame> m_array;
};

class VideoCodecFactory {
public:
    static std::unique_ptr<H264VideoEncoderProtocol> CreateVideoEncoder();
    static std::unique_ptr<VideoDecoderEx> CreateVideoDecoder();
};
