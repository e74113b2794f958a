#pragma once
// Asynchronous TCP sockets served by one epoll thread for the whole process.
//
// A socket listens (acceptOnInterface) or connects (connectToHost). Reads and writes are
// requests with a tag and no time-out: each read request is answered by one didReadData with
// whatever bytes have arrived (at least one); writes from any thread go out whole and in the
// order their calls were made, each answered by didWriteData. Every delegate call runs on the
// delegate queue given at creation. The delegate is held weakly; a delegate cleared (or gone)
// by the time a call runs hears nothing, the disconnect included. An accepted socket starts
// with its listener's delegate and queue and closes, silently, when its last holder lets go.
// Peer closes and errors end in one didDisconnect (error 0 for an orderly close by the peer);
// bytes that arrived before the peer's close reach the reads requested after it, and the
// didDisconnect follows the read that empties them.
//
// disconnectAfterWriting closes without losing what was written: later reads and writes are
// refused and bytes that arrive are discarded; once every queued write has gone out the
// sending side is shut, so the peer reads the end of the stream after the last byte, and the
// socket closes when the peer closes its side (or the connection fails), with one
// didDisconnect (error 0 for the peer's orderly close). Waiting for the peer's close keeps
// the last bytes from being lost to a reset. A peer that never closes holds the socket open:
// callers bound the wait with disconnect().
//
// Locks, in this order: a listener's mutex, then an accepted socket's mutex, then the epoll
// loop's registry lock (inside AsyncSocket.cpp). A socket's mutex guards its descriptor,
// requests and buffers; the epoll thread takes it for the socket's I/O. Delegate calls are
// queued, never made under any of these locks.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform {

class AsyncSocket;

class AsyncSocketDelegate {
public:
    virtual ~AsyncSocketDelegate() = default;
    virtual void socketDidAcceptNewSocket(AsyncSocket& listener, std::shared_ptr<AsyncSocket> newSocket) {}
    virtual void socketDidConnectToHost(AsyncSocket& sock, const std::string& host, uint16_t port) {}
    virtual void socketDidReadData(AsyncSocket& sock, const std::vector<uint8_t>& data, long tag) {}
    virtual void socketDidWriteData(AsyncSocket& sock, long tag) {}
    // error: 0 when the peer closed the stream, else an errno value.
    virtual void socketDidDisconnect(AsyncSocket& sock, int error) {}
};

class AsyncSocket : public std::enable_shared_from_this<AsyncSocket> {
public:
    static std::shared_ptr<AsyncSocket> create(std::weak_ptr<AsyncSocketDelegate> delegate, DispatchQueue delegateQueue);
    ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    void setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate);
    // Listening and connecting then use IPv4 alone.
    void setIPv6Enabled(bool enabled);

    // Listens on port (0: any free one) of the interface named by its address ("127.0.0.1",
    // "localhost", "::1"), or of every interface when empty. False with a message on failure.
    bool acceptOnInterface(const std::string& interface, uint16_t port, std::string* error = nullptr);
    // Connects to a numeric address or "localhost"; didConnectToHost or didDisconnect follows.
    bool connectToHost(const std::string& host, uint16_t port, std::string* error = nullptr);

    // timeout is accepted for the callers' sake; reads and writes never time out.
    void readDataWithTimeout(double timeout, long tag);
    void writeData(std::vector<uint8_t> data, double timeout, long tag);
    // Closes at once; queued writes are dropped. didDisconnect follows (if the delegate is set).
    void disconnect();
    // Closes once the queued writes have gone out and the peer has closed (see the top).
    // At once, as disconnect, for a listener or a socket that is not connected or connecting.
    void disconnectAfterWriting();

    bool isConnected() const;
    bool isListening() const;
    uint16_t localPort() const;
    std::string localHost() const;

    // The epoll loop's side (AsyncSocket.cpp).
    void handleEvents(uint32_t events);

private:
    AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, DispatchQueue queue);
    template <class F>
    void notify(F call);
    void adoptLocked(int fd);
    void closeLocked(int error, std::unique_lock<std::mutex>& lock, bool report);
    void deliverReadsLocked();
    void updateInterestLocked();
    // Shuts the sending side once a disconnectAfterWriting has no writes left to send.
    void finishWritingLocked();

    mutable std::mutex m_mutex;
    std::weak_ptr<AsyncSocketDelegate> m_delegate;
    DispatchQueue m_queue;
    bool m_ipv6 = true;
    int m_fd = -1;
    uint64_t m_id = 0;
    bool m_listening = false;
    bool m_connecting = false;
    bool m_connected = false;
    std::string m_connectHost;
    uint16_t m_connectPort = 0;
    std::deque<long> m_readTags;
    std::vector<uint8_t> m_inBuffer;
    bool m_eof = false;
    int m_eofError = 0;
    // Closed by the peer; didDisconnect waits until m_inBuffer has been read.
    bool m_closePending = false;
    struct Write {
        std::vector<uint8_t> data;
        size_t offset = 0;
        long tag = 0;
    };
    std::deque<Write> m_writes;
    // disconnectAfterWriting was asked; m_writeShut once the sending side is shut.
    bool m_closeAfterWriting = false;
    bool m_writeShut = false;
    uint32_t m_interest = 0;
};

}  // namespace zmplatform
