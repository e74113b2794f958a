#pragma once
// The app's end of the broadcast link. The extension connects to the listener on
// 127.0.0.1:<AppExtentionTool::linkPort()> and sends frames, each a 16-byte header
// (01 01 kind, five ignored bytes, payload length as unsigned 64-bit little-endian) and its
// payload; kind 1 is a frame (payload: rotation angle as 32-bit little-endian, then H.264
// Annex B), kinds 0 and 2 are the broadcast's start and end with no payload. Frames are cut
// from each connection's byte stream by header and length, however TCP splits or joins the
// extension's writes. A header with another byte 0, an unknown kind, a state with a payload
// or a payload over kMaxPayload closes that connection; a connection lost mid-frame loses
// that frame only. A payload under 4 bytes is dropped.
//
// Back to the extension, on the connection accepted last: commands (a header with the code
// in byte 2, bytes 3-15 zero) and the frame-rate message (rate unsigned 64-bit, quantizer
// signed 64-bit, both little-endian, no header). Nothing is sent without a connection.
//
// Threads: the connections, the buffers and the callbacks live on the serial queue
// "receive socket queue" only; every public operation runs its work there (at once when
// called from there, as from inside a callback). callBack and shareScreenCallBack run on that
// queue and may call every operation here. The singleton's slot has a mutex of its own, never
// held while anything else is called.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/net/AsyncSocket.h"

namespace zmvnc {

class VncClientSocketManager : public zmplatform::AsyncSocketDelegate,
                               public std::enable_shared_from_this<VncClientSocketManager> {
public:
    using FrameCallBack = std::function<void(uint32_t angle, const std::vector<uint8_t>& h264)>;
    using StateCallBack = std::function<void(int state)>;
    static constexpr uint64_t kMaxPayload = 16ull << 20;
    static constexpr uint8_t kCommandStop = 2, kCommandDisconnect = 3, kCommandKeyframe = 4;

    // The singleton, made on first use (and again after destoryInstance).
    static std::shared_ptr<VncClientSocketManager> instance();
    ~VncClientSocketManager() override;

    // Opens the listener unless one is open.
    void initSocket();
    void setCallBack(FrameCallBack callBack);
    void setShareScreenCallBack(StateCallBack callBack);

    void forceInsertKeyframe();
    void sendData2Server(long code);
    void updateFrameRate(uint64_t frameRate, int64_t qp);

    // Closes the listener and every connection, silently.
    void disconnectSocket();
    // Drops the callbacks and the buffers and lets the singleton go.
    void destoryInstance();
    void destory();
    // Asks the extension to stop ("stopBroadcast"), then disconnectSocket and destoryInstance.
    void stopShareScreen();

    // Runs work on the queue and returns once it ran (at once when called from the queue); for
    // the users of the frames whose own state belongs to the queue. work must not wait for the
    // main thread.
    void performOnQueue(const std::function<void()>& work) { onQueue(work); }

    // Takes s as a connection the listener accepted, without reading from it: bytes then handed
    // to socketDidReadData for it are cut into frames as a connection's are (for feeding the
    // link without a socket).
    void adoptConnection(std::shared_ptr<zmplatform::AsyncSocket> s);

    // The listener's port (0 while none) and the connections held, read on the queue.
    uint16_t listeningPort();
    size_t connectionCount();

    // AsyncSocketDelegate, on the queue.
    void socketDidAcceptNewSocket(zmplatform::AsyncSocket& listener, std::shared_ptr<zmplatform::AsyncSocket> s) override;
    void socketDidReadData(zmplatform::AsyncSocket& sock, const std::vector<uint8_t>& data, long tag) override;
    void socketDidDisconnect(zmplatform::AsyncSocket& sock, int error) override;

private:
    VncClientSocketManager();
    void onQueue(const std::function<void()>& work);
    void writeToLast(std::vector<uint8_t> bytes);
    // Cuts what the buffer of sock holds into messages; false when the connection was closed
    // or the manager ended.
    bool handleReceiveBuffer(zmplatform::AsyncSocket& sock);
    void frameDataHandle(const uint8_t* payload, size_t length);
    void dropConnection(zmplatform::AsyncSocket& sock);
    void disconnectOnQueue();

    zmplatform::SerialQueue m_queue{"receive socket queue"};
    // On m_queue only:
    std::shared_ptr<zmplatform::AsyncSocket> m_socket;
    std::vector<std::shared_ptr<zmplatform::AsyncSocket>> m_sockets;
    std::map<const zmplatform::AsyncSocket*, std::vector<uint8_t>> m_buffers;
    FrameCallBack m_callBack;
    StateCallBack m_shareScreenCallBack;
};

}  // namespace zmvnc
