#include "platform/net/FtpWriteStream.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace zmplatform {

struct FtpWriteStream::State {
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<uint8_t> m_buffer;
    bool m_opened = false;         // the server took the STOR
    bool m_finished = false;       // finishWriting
    bool m_aborted = false;        // close
    bool m_failed = false;         // the transfer ended with an error
    bool m_spacePending = false;   // a space event is on its way
    std::string m_error;

    // Loop-thread side.
    LoopRef m_loop;
    bool m_closed = false;
    FtpWriteStreamDelegate* m_delegate = nullptr;
    FtpWriteStream* m_owner = nullptr;
    std::thread m_worker;

    static void post(const std::shared_ptr<State>& self, FtpStreamEvent event) {
        self->m_loop.Post([self, event] {
            if (self->m_closed || !self->m_delegate) return;
            if (event == FtpStreamEvent::HasSpaceAvailable) {
                std::lock_guard<std::mutex> g(self->m_lock);
                self->m_spacePending = false;
            }
            self->m_delegate->streamHandleEvent(self->m_owner, event);
        });
    }
};

namespace {

struct Transfer {
    std::shared_ptr<FtpWriteStream::State> state;
};

size_t discardData(char*, size_t size, size_t count, void*) { return size * count; }

int abortWhenClosed(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(data);
    std::lock_guard<std::mutex> g(t->state->m_lock);
    return t->state->m_aborted ? 1 : 0;
}

size_t readForUpload(char* out, size_t size, size_t count, void* data) {
    auto* t = static_cast<Transfer*>(data);
    const std::shared_ptr<FtpWriteStream::State>& s = t->state;
    const size_t room = size * count;
    std::unique_lock<std::mutex> lock(s->m_lock);
    if (!s->m_opened) {
        s->m_opened = true;
        s->m_spacePending = true;
        lock.unlock();
        FtpWriteStream::State::post(s, FtpStreamEvent::OpenCompleted);
        FtpWriteStream::State::post(s, FtpStreamEvent::HasSpaceAvailable);
        lock.lock();
    }
    s->m_cv.wait(lock, [&] { return s->m_aborted || s->m_finished || !s->m_buffer.empty(); });
    if (s->m_aborted) return CURL_READFUNC_ABORT;
    const size_t n = std::min(room, s->m_buffer.size());
    std::copy_n(s->m_buffer.begin(), n, out);
    s->m_buffer.erase(s->m_buffer.begin(), s->m_buffer.begin() + static_cast<std::ptrdiff_t>(n));
    if (s->m_buffer.empty() && !s->m_finished && !s->m_spacePending) {
        s->m_spacePending = true;
        lock.unlock();
        FtpWriteStream::State::post(s, FtpStreamEvent::HasSpaceAvailable);
    }
    return n;
}

void runTransfer(std::shared_ptr<FtpWriteStream::State> state, std::string url, std::string user,
                 std::string password) {
    Transfer t{state};
    CURL* curl = curl_easy_init();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURLcode rc = CURLE_FAILED_INIT;
    curl_slist* commands = nullptr;
    const bool folderJob = !url.empty() && url.back() == '/';
    if (curl) {
        std::string target = url;
        if (folderJob) {
            // The folder above, then MKD of the last part once curl is in there.
            const std::string trimmed = url.substr(0, url.size() - 1);
            const size_t slash = trimmed.find_last_of('/');
            const std::string encoded = trimmed.substr(slash + 1);
            target = trimmed.substr(0, slash + 1);
            int decodedLength = 0;
            char* decoded = curl_easy_unescape(curl, encoded.c_str(), static_cast<int>(encoded.size()), &decodedLength);
            const std::string name = decoded ? std::string(decoded, static_cast<size_t>(decodedLength)) : encoded;
            curl_free(decoded);
            if (name.empty() || name.find_first_of("\r\n") != std::string::npos || encoded.find("//") != std::string::npos ||
                slash == std::string::npos || target.find("://") + 3 >= target.size()) {
                rc = CURLE_URL_MALFORMAT;
            } else {
                commands = curl_slist_append(nullptr, ("MKD " + name).c_str());
                curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
                curl_easy_setopt(curl, CURLOPT_POSTQUOTE, commands);
            }
        } else {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, readForUpload);
            curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        }
        if (rc != CURLE_URL_MALFORMAT) {
            curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
            if (!user.empty()) {
                curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
                curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
            }
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardData);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenClosed);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
            curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, 30L);
            rc = curl_easy_perform(curl);
        }
    }
    {
        std::lock_guard<std::mutex> g(state->m_lock);
        if (state->m_aborted) rc = CURLE_ABORTED_BY_CALLBACK;
        if (rc != CURLE_OK) {
            state->m_failed = true;
            state->m_error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
        }
    }
    if (commands) curl_slist_free_all(commands);
    if (curl) curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        FtpWriteStream::State::post(state, FtpStreamEvent::ErrorOccurred);
    } else {
        FtpWriteStream::State::post(state, folderJob ? FtpStreamEvent::OpenCompleted : FtpStreamEvent::EndEncountered);
    }
}

}  // namespace

void FtpWriteStream::initialiseLibcurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

FtpWriteStream::FtpWriteStream(std::string url) : m_url(std::move(url)), m_state(std::make_shared<State>()) {
    m_state->m_owner = this;
}

FtpWriteStream::~FtpWriteStream() { close(); }

void FtpWriteStream::setUserName(std::string user) { m_user = std::move(user); }
void FtpWriteStream::setPassword(std::string password) { m_password = std::move(password); }
void FtpWriteStream::setDelegate(FtpWriteStreamDelegate* delegate) { m_state->m_delegate = delegate; }

bool FtpWriteStream::open(LoopRef loop) {
    if (m_state->m_worker.joinable() || m_state->m_closed || !loop.Alive()) return false;
    initialiseLibcurl();
    m_state->m_loop = std::move(loop);
    m_state->m_worker = std::thread(runTransfer, m_state, m_url, m_user, m_password);
    return true;
}

ssize_t FtpWriteStream::write(const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> g(m_state->m_lock);
    if (m_state->m_failed || m_state->m_aborted || m_state->m_finished) return -1;
    if (!m_state->m_opened) return 0;
    const size_t n = std::min(length, kBufferSize - m_state->m_buffer.size());
    m_state->m_buffer.insert(m_state->m_buffer.end(), bytes, bytes + n);
    if (n > 0) m_state->m_cv.notify_all();
    return static_cast<ssize_t>(n);
}

void FtpWriteStream::finishWriting() {
    std::lock_guard<std::mutex> g(m_state->m_lock);
    m_state->m_finished = true;
    m_state->m_cv.notify_all();
}

void FtpWriteStream::close() {
    m_state->m_closed = true;
    m_state->m_delegate = nullptr;
    {
        std::lock_guard<std::mutex> g(m_state->m_lock);
        m_state->m_aborted = true;
        m_state->m_cv.notify_all();
    }
    if (m_state->m_worker.joinable()) m_state->m_worker.join();
}

std::string FtpWriteStream::errorText() const {
    std::lock_guard<std::mutex> g(m_state->m_lock);
    return m_state->m_error;
}

}  // namespace zmplatform
