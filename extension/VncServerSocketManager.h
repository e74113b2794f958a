// The extension's end of the broadcast link: it connects to the app's loopback listener
// (127.0.0.1, AppExtentionTool::linkPort()), lets at most one screen sample through every
// frameInterval ms and hands it to the encoder on the serial queue "server buffer queue",
// writes each encoded frame as a 16-byte header (01 01 01, five zero bytes, payload length
// as unsigned 64-bit little-endian) followed by its payload (rotation as 32-bit little-endian,
// the parameter sets on a key frame, the NAL units), and reads the app's control messages.
//
// Control stream: taken in 16-byte units however TCP splits or joins them. A unit is a
// command when bytes 0-1 are 01 01 and bytes 8-15 are zero; its byte 2 is the code: 2 and 3
// go to the destroy callback, 4 keys the next frame, any other is logged and ignored. Every
// other unit is the app's rate message, which is ignored.
//
// Frames are written only while the link is up, and every connection's stream starts with a
// key frame: a connection made keys the next frame and the writer drops the frames before it,
// so the app can decode from the first frame it gets.
//
// Reconnection: a connection that drops (or an attempt that fails) is retried at once, then
// after 50 ms, doubling up to 1 s between attempts, until one connects. A connection that
// ends within kShortLivedMs of being made does not reset the back-off, so an app that
// accepts and closes at once is not hammered. disconnectSocket ends it for good.
//
// The broadcast's end (disconnectSocketAfterSending) loses none of its last moments: it waits
// in order for the samples on the sample queue, the conversion passes and the encoder, then
// closes the link once the app has had every byte written (the socket's
// disconnectAfterWriting), then ends it for good as disconnectSocket does. An app that does
// not take the bytes (or does not close its end) holds the close at most kFinishWriteMs,
// measured with the socket queue's timers; then the link is closed at once. A frame the
// encoder hands over once the close is decided is dropped whole (checked under m_lock, where
// the close is decided), so the stream never ends inside a frame.
//
// Time: the gate reads currentDateInterval, wall-clock milliseconds advanced by
// WBASELIB::GetTickCount64 (tests drive it with the test clock); retries wait with the
// socket queue's timers (the same clock).
//
// Threads and locks: the gate's times belong to the thread that offers samples (one at a
// time). m_lock guards the socket, its queue, the sample queue, the destroy callback and the
// back-off; it is taken before the socket's own locks and is never held while the encoder,
// the destroy callback or the log is called. The frame writer (the encoder's output thread)
// takes the socket under m_lock, so no frame reaches a socket that disconnectSocket let go.
// The control reader and socket events run on "server socket queue"; the destroy callback is
// called there with no lock held and may call every operation here but
// disconnectSocketAfterSending, which waits for the socket queue and the encoder's output
// thread, so it is called from neither (nor from the sample queue); while it waits for the
// close it holds no lock (m_closed is signalled under m_lock).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/media/PixelBuffer.h"
#include "platform/net/AsyncSocket.h"

namespace zmext {

class ServerEncoderH264;

class VncServerSocketManager : public zmplatform::AsyncSocketDelegate,
                               public std::enable_shared_from_this<VncServerSocketManager> {
public:
    using DestoryCallBack = std::function<void(int64_t code)>;
    static constexpr size_t kHeaderSize = 16;
    static constexpr uint32_t kFirstRetryMs = 50, kMaxRetryMs = 1000, kShortLivedMs = 1000;
    static constexpr uint32_t kFinishWriteMs = 2000;

    // encoder: the one frames go to; the process's encoder when null.
    static std::shared_ptr<VncServerSocketManager> create(std::shared_ptr<ServerEncoderH264> encoder = nullptr);
    ~VncServerSocketManager() override;

    void initSocket();
    void setDestoryCallBack(DestoryCallBack callBack);
    // The frame gate: true when the sample was let through to the encoder.
    bool sendVideoSamleBufferToHost(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer);
    void disconnectSocket();
    // The broadcast's end (see the top): true when the link was up and the app had everything
    // written before the close; false when nothing was connected or the bound ran out.
    bool disconnectSocketAfterSending();
    void destoryInstance();
    void encodeCallBack();
    // The control reader, fed with what the socket reads.
    void receiveData(const std::vector<uint8_t>& data);

    static int64_t currentDateInterval();
    int32_t frameInterval() const { return m_frameInterval; }

    // A frame message: the header for a payload of length bytes, and the payload.
    static std::vector<uint8_t> frameHeader(uint64_t length);
    static std::vector<uint8_t> framePayload(const std::vector<uint8_t>& nalData, int32_t rotate, bool keyFrame,
                                             const std::vector<uint8_t>& parameterSets);

    // Connection attempts made so far (the first one included), and whether one is up.
    uint64_t connectAttempts() const;
    bool isConnected() const;
    // The wait of the retry that is armed now, in ms (0: none armed, or one due at once).
    uint32_t armedRetryMs() const;

    // AsyncSocketDelegate, on the socket queue.
    void socketDidConnectToHost(zmplatform::AsyncSocket& sock, const std::string& host, uint16_t port) override;
    void socketDidReadData(zmplatform::AsyncSocket& sock, const std::vector<uint8_t>& data, long tag) override;
    void socketDidDisconnect(zmplatform::AsyncSocket& sock, int error) override;

private:
    explicit VncServerSocketManager(std::shared_ptr<ServerEncoderH264> encoder);
    // Asks sock to connect and read; under m_lock.
    void connectLocked(const std::shared_ptr<zmplatform::AsyncSocket>& sock);
    // Schedules the next attempt by the back-off; under m_lock.
    void retryLocked();
    void writeFrame(const std::vector<uint8_t>& nalData, int32_t rotate, bool keyFrame,
                    const std::vector<uint8_t>& parameterSets);
    void handleCommand(uint8_t code);

    const std::shared_ptr<ServerEncoderH264> m_encoder;
    const int32_t m_frameInterval = 100;
    // The sample thread's:
    int64_t m_currentTime = 0;
    int64_t m_lastTime = 0;

    mutable std::mutex m_lock;
    std::shared_ptr<zmplatform::SerialQueue> m_serialQueue;
    std::shared_ptr<zmplatform::SerialQueue> m_socketQueue;
    std::shared_ptr<zmplatform::AsyncSocket> m_socket;
    DestoryCallBack m_destoryCallBack;
    uint32_t m_retryMs = 0;
    uint32_t m_armedRetryMs = 0;
    uint64_t m_connectedAt = 0;
    uint64_t m_connectAttempts = 0;
    bool m_connected = false;
    bool m_awaitingKeyFrame = false;
    // disconnectSocketAfterSending's close: asked, done (m_closedChanged), cut short by the bound.
    bool m_closing = false;
    bool m_closed = false;
    bool m_closeTimedOut = false;
    std::condition_variable m_closedChanged;
    // On the socket queue only: the bytes of an unfinished control unit.
    std::vector<uint8_t> m_pending;
};

}  // namespace zmext
