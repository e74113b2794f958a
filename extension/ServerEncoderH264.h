// The extension's H.264 encoder: each screen sample's rotation from its broadcast orientation,
// the sample turned upright by the converter, the result encoded by a compression session of the
// share size for that rotation, and each encoded frame handed to the frame callback as start-coded
// NAL units, with the SPS and PPS on key frames.
//
// Sessions: opened at creation for rotation 0; rebuilt with a key frame when the rotation
// changes, and without one when a rate update changes the frame rate or the bit rate. When a
// session cannot be made or refuses a frame, it is closed and the next sample opens a new one
// with a key frame, so sharing goes on.
//
// On a turn, encode first waits (with no lock held) for the pictures still being converted, so
// they are encoded by the session they were converted for rather than scaled into the new one.
//
// Each encoded frame is reported with the size and rotation of the session that made it (a frame
// finished while its session closes for a rotation keeps the old ones).
//
// Threads and locks: one lock, m_lock, serialises encode (rotation check, rebuild, hand-off to
// the converter), submission of converted pictures (the converter's completion thread) and rate
// rebuilds, so a rebuild never closes the session a frame is going into. Lock order: m_lock, then
// the converter's lock. The session's output handler runs on the session's thread and takes no
// lock but the callback holder's mutex, held only to copy the callback; the callback is called with no lock
// held and may call setIsNeedForceInsertKeyframe and setEncodeCallBack, but not encode,
// updateVideoToolBox or completeFrames (they wait for the session's thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "extension/MetalShaderManager.h"
#include "platform/media/PixelBuffer.h"
#include "platform/videotoolbox/CompressionSession.h"

namespace zmext {

// The sample attachment carrying the broadcast orientation (an image orientation code).
constexpr const char* kRPVideoSampleOrientationKey = "RPVideoSampleOrientationKey";

class ServerEncoderH264 : public MetalShaderDelegate, public std::enable_shared_from_this<ServerEncoderH264> {
public:
    // NAL data, session width, session height, rotation, key frame, parameter sets ("" unless key).
    using EncodeCallBack = std::function<void(const std::vector<uint8_t>& nalData, int32_t width, int32_t height,
                                              int32_t rotate, bool keyFrame, const std::vector<uint8_t>& parameterSets)>;

    // The process's encoder, made at the first call.
    static std::shared_ptr<ServerEncoderH264> instance();
    // A fresh encoder (instance() makes the process's one through it).
    static std::shared_ptr<ServerEncoderH264> create();
    ~ServerEncoderH264() override;

    void setEncodeCallBack(EncodeCallBack callBack);
    void setIsNeedForceInsertKeyframe(bool need);
    void encode(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer);
    void metalShaderResult(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer,
                           const std::shared_ptr<zmmedia::PixelBuffer>& pixelBuffer) override;
    void updateVideoToolBox(int32_t fps, int32_t qp);
    // Returns once every sample handed to encode so far has been converted and its frame has
    // been through the frame callback (or dropped): waits for the conversion passes with no
    // lock held, then for the session's queue. Not from the frame callback.
    void completeFrames();

    // 3 → 180, 6 → 270, 8 → 90, everything else (and none) → 0.
    static int32_t rotationForOrientation(std::optional<int64_t> orientation);
    // Length-prefixed NAL units to start-coded ones; a length running past the end stops the walk.
    static std::vector<uint8_t> annexBFromLengthPrefixed(const uint8_t* data, size_t size);
    // The bit rate for a qp (0 for one not in the table).
    static int32_t bitRateForQp(int32_t qp);

    int32_t videoWidth() const { return m_videoWidth; }
    int32_t videoHeight() const { return m_videoHeight; }
    int32_t rotate() const { return m_rotate; }
    int32_t fps() const;
    int32_t bitRate() const;
    int32_t qp() const;
    bool hasSession() const;

private:
    ServerEncoderH264() = default;
    void initVideoToolBox();       // under m_lock
    void destoryEncoderSession();  // under m_lock
    // The callback as the session's output handler reaches it: the handler holds this, never
    // the encoder, so it cannot be the one to let the encoder (and with it the session) go.
    struct CallbackHolder {
        std::mutex mutex;
        EncodeCallBack callBack;
    };
    static void output(CallbackHolder& holder, int status, const std::shared_ptr<zmvideotoolbox::EncodedSample>& sample,
                       int32_t width, int32_t height, int32_t rotate);

    mutable std::mutex m_lock;
    std::shared_ptr<zmvideotoolbox::CompressionSession> m_encodingSession;
    std::shared_ptr<MetalShaderManager> m_metalShaderManager;
    int32_t m_fps = 10, m_bitRate = 75000, m_qp = 59;
    std::atomic<bool> m_isNeedForceInsertKeyframe{true};
    std::atomic<int32_t> m_videoWidth{0}, m_videoHeight{0}, m_rotate{0};

    const std::shared_ptr<CallbackHolder> m_callback = std::make_shared<CallbackHolder>();
};

}  // namespace zmext
