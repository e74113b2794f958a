#include "ZODudu/WVideo/Render/H264EncoderIOSHD.h"

#include <cstring>

#include "ZODudu/WVideo/Render/VideoDecoderEx.h"
#include "platform/media/PixelBuffer.h"

namespace {

const uint8_t kStartCode4[] = {0, 0, 0, 1};
const uint8_t kStartCode3[] = {0, 0, 1};

void Append(NALData& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

uint32_t PixelFormatOf(int format) {
    switch (format) {
    case 0: return zmmedia::kPixelFormat32BGRA;
    case 1: return zmmedia::kPixelFormat24RGB;
    case 2: return zmmedia::kPixelFormat16BE565;
    default: return zmmedia::kPixelFormat420Planar;
    }
}

}  // namespace

// ---- MyH264VideoEncoder ----

MyH264VideoEncoder::~MyH264VideoEncoder() { stopEncoder(); }

H264VideoEncoderDelegate* MyH264VideoEncoder::delegate() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_delegate;
}

void MyH264VideoEncoder::setDelegate(H264VideoEncoderDelegate* delegate) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delegate = delegate;
}

std::shared_ptr<AVEncoder> MyH264VideoEncoder::encoder() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_encoder;
}

bool MyH264VideoEncoder::startEncoder() {
    std::shared_ptr<AVEncoder> enc =
        AVEncoder::encoderForHeight(inPicHeight, inPicWidth, frameRate, keyFrameInterval, bitRate);
    if (!enc) return false;
    enc->encodeWithBlock([this](const std::vector<NALData>& nalus, bool key) { onOutput(nalus, key); },
                         [this](const NALData& avcC) { onParams(avcC); });
    std::shared_ptr<AVEncoder> previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        previous = std::move(m_encoder);
        m_encoder = enc;
    }
    if (previous) previous->shutdown();
    return true;
}

bool MyH264VideoEncoder::stopEncoder() {
    std::shared_ptr<AVEncoder> enc;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        enc = std::move(m_encoder);
    }
    // Outside m_lock: the encoder's blocks take it, and shutdown waits for them.
    if (enc) enc->shutdown();
    std::lock_guard<std::mutex> lock(m_lock);
    m_configData.clear();
    m_avcHeader.reset();
    return true;
}

bool MyH264VideoEncoder::encodePixelBuffer(zmmedia::PixelBuffer& buffer) {
    std::shared_ptr<AVEncoder> enc = encoder();
    if (enc) enc->encodePixerBufferFrame(buffer);
    return true;
}

void MyH264VideoEncoder::onParams(const NALData& avcC) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_configData = avcC;
    m_avcHeader = std::make_unique<avcCHeader>(m_configData.data(), m_configData.size());
}

void MyH264VideoEncoder::onOutput(const std::vector<NALData>& nalus, bool keyFrame) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_delegate == nullptr || !m_avcHeader) return;
    NALData out;
    if (keyFrame) {
        NALUnit* sps = m_avcHeader->sps();
        NALUnit* pps = m_avcHeader->pps();
        Append(out, kStartCode4, sizeof(kStartCode4));
        Append(out, sps->Start(), size_t(sps->Length()));
        Append(out, kStartCode4, sizeof(kStartCode4));
        Append(out, pps->Start(), size_t(pps->Length()));
        for (const NALData& nal : nalus) {
            Append(out, kStartCode3, sizeof(kStartCode3));
            Append(out, nal.data(), nal.size());
        }
    } else {
        for (const NALData& nal : nalus) {
            Append(out, kStartCode4, sizeof(kStartCode4));
            Append(out, nal.data(), nal.size());
        }
    }
    m_delegate->encoderOutput(this, out, keyFrame);
}

// ---- H264EncoderIOSHD ----

H264EncoderIOSHD::H264EncoderIOSHD() = default;

H264EncoderIOSHD::~H264EncoderIOSHD() { stopEncoder(); }

bool H264EncoderIOSHD::startEncoderWithWidth(int width, int height, int format, int frameRate, int bitrate,
                                             int keyFrameInterval) {
    if (m_encoder) return false;
    std::unique_ptr<H264VideoEncoderProtocol> enc = VideoCodecFactory::CreateVideoEncoder();
    enc->setDelegate(this);
    enc->inPicWidth = width;
    enc->inPicHeight = height;
    enc->keyFrameInterval = keyFrameInterval;
    enc->bitRate = bitrate;
    enc->frameRate = frameRate;
    enc->profileLevel = 3;
    enc->inPixelBufferFormat = PixelFormatOf(format);
    if (!enc->startEncoder()) return false;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_array.clear();
    }
    m_encoder = std::move(enc);
    m_nWidth = width;
    m_nHeight = height;
    m_type = PixelFormatOf(format);
    return true;
}

bool H264EncoderIOSHD::compressWithInBuffer(const uint8_t* input, int inputLen, uint8_t* output, int* outputLen,
                                            bool* isKeyFrame) {
    if (!m_encoder || input == nullptr || inputLen < 0 || outputLen == nullptr) return false;
    std::shared_ptr<zmmedia::PixelBuffer> pb = zmmedia::PixelBuffer::Create(m_nWidth, m_nHeight, m_type);
    if (!pb || !pb->lockBaseAddress()) return false;
    const size_t have = size_t(inputLen);
    if (pb->isPlanar() || m_type == zmmedia::kPixelFormat420Planar) {
        if (pb->planeCount() != 3 && m_type != zmmedia::kPixelFormat420Planar) {
            pb->unlockBaseAddress();
            return false;
        }
        // Plane 0: height rows of width bytes; the others height/2 rows of width/2 bytes.
        size_t need = 0;
        for (size_t p = 0; p < pb->planeCount(); ++p) {
            if (pb->planeBaseAddress(p) == nullptr) continue;
            need += p == 0 ? size_t(m_nWidth) * size_t(m_nHeight) : size_t(m_nWidth / 2) * size_t(m_nHeight / 2);
        }
        if (have < need) {
            pb->unlockBaseAddress();
            return false;
        }
        size_t consumed = 0;
        for (size_t p = 0; p < pb->planeCount(); ++p) {
            uint8_t* plane = pb->planeBaseAddress(p);
            if (plane == nullptr) continue;
            const int rows = p == 0 ? m_nHeight : m_nHeight / 2;
            const int cols = p == 0 ? m_nWidth : m_nWidth / 2;
            const size_t stride = pb->planeBytesPerRow(p);
            for (int r = 0; r < rows; ++r) {
                std::memcpy(plane + size_t(r) * stride, input + consumed, size_t(cols));
                consumed += size_t(cols);
            }
        }
    } else {
        if (have > pb->dataSize()) {
            pb->unlockBaseAddress();
            return false;
        }
        std::memcpy(pb->baseAddress(), input, have);
    }
    pb->unlockBaseAddress();
    m_encoder->encodePixelBuffer(*pb);
    pb.reset();

    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_array.empty()) return false;
    const EncodeOutFrame& oldest = m_array.front();
    const size_t capacity = *outputLen > 0 ? size_t(*outputLen) : 0;
    if (oldest.data.size() > capacity || output == nullptr) {
        *outputLen = int(oldest.data.size());
        return false;
    }
    if (isKeyFrame != nullptr) *isKeyFrame = oldest.bKeyFrame;
    std::memcpy(output, oldest.data.data(), oldest.data.size());
    *outputLen = int(oldest.data.size());
    m_array.pop_front();
    return true;
}

void H264EncoderIOSHD::encoderOutput(H264VideoEncoderProtocol*, const NALData& frame, bool isKeyFrame) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_array.push_back(EncodeOutFrame{isKeyFrame, frame});
}

void H264EncoderIOSHD::stopEncoder() {
    if (m_encoder) {
        m_encoder->stopEncoder();
        m_encoder.reset();
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_array.clear();
}

size_t H264EncoderIOSHD::queuedFrames() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_array.size();
}

// ---- VideoCodecFactory ----

std::unique_ptr<H264VideoEncoderProtocol> VideoCodecFactory::CreateVideoEncoder() {
    return std::make_unique<MyH264VideoEncoder>();
}

std::unique_ptr<VideoDecoderEx> VideoCodecFactory::CreateVideoDecoder() { return std::make_unique<VideoDecoderEx>(); }
