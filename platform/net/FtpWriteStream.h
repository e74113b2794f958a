// An FTP write stream over libcurl, reporting to a delegate on the loop that opened it the way
// the system's FTP write stream reports on its run loop: open completed, space available, error
// and end.
//
// The address decides the job: one ending in "/" makes that folder (MKD of its last part in the
// folder above, so a folder that is present already is an error), any other stores the bytes
// written into that file (STOR). The user name and password go with the login when the name is
// not empty.
//
// A store job reports open completed when the server has taken the STOR, then space available
// each time what was written has gone to the connection; write takes up to kBufferSize bytes
// (the count taken, 0 while the buffer is full, -1 once the transfer failed or the stream was
// closed). finishWriting says that no more bytes come: end encountered follows once the server
// confirmed the file, an error when it did not. A folder job reports open completed once the
// folder was made, or an error.
//
// Threads: the transfer runs on a worker thread of the stream; events are posted to the loop
// and delivered there only while the stream is open (close, on the loop thread, stops them and
// waits for the worker, which a closed stream aborts within a libcurl progress tick). One mutex
// (m_lock of the shared state) over the buffer and the flags; the delegate is called on the loop
// thread with no lock held and may close the stream or release it.
//
// libcurl's global initialisation runs once per process and is never undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/MainLoop.h"

namespace zmplatform {

enum class FtpStreamEvent { OpenCompleted, HasSpaceAvailable, ErrorOccurred, EndEncountered };

class FtpWriteStream;

class FtpWriteStreamDelegate {
public:
    virtual ~FtpWriteStreamDelegate() = default;
    virtual void streamHandleEvent(FtpWriteStream* stream, FtpStreamEvent event) = 0;
};

class FtpWriteStream {
public:
    static constexpr size_t kBufferSize = 65536;

    explicit FtpWriteStream(std::string url);
    ~FtpWriteStream();  // closes
    FtpWriteStream(const FtpWriteStream&) = delete;
    FtpWriteStream& operator=(const FtpWriteStream&) = delete;

    // Makes sure libcurl's global state is set up (once per process).
    static void initialiseLibcurl();

    void setUserName(std::string user);
    void setPassword(std::string password);
    void setDelegate(FtpWriteStreamDelegate* delegate);
    // Starts the job; its events go to loop. False when opened before or the loop is gone.
    bool open(LoopRef loop);
    ssize_t write(const uint8_t* bytes, size_t length);
    void finishWriting();
    // Ends the job at once (aborting a transfer under way); no event is delivered afterwards.
    void close();
    // libcurl's text of the failure, empty while none.
    std::string errorText() const;
    const std::string& url() const { return m_url; }

    struct State;

private:
    std::string m_url;
    std::string m_user;
    std::string m_password;
    std::shared_ptr<State> m_state;
};

}  // namespace zmplatform
