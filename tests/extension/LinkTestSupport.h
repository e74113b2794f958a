// What the extension's link tests share: screen samples, frames collected from an encoder,
// a frame message read off a raw connection, and a probe that sees Darwin posts the moment
// they are sent.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "extension/ServerEncoderH264.h"
#include "platform/media/PixelBuffer.h"
#include "tests/support/TestSupport.h"

namespace zmexttest {

inline std::shared_ptr<zmmedia::SampleBuffer> SmallSample(int64_t orientation = 1, uint8_t grey = 100) {
    auto image = zmmedia::PixelBuffer::Create(64, 64, zmmedia::kPixelFormat32BGRA);
    image->lockBaseAddress();
    std::memset(image->baseAddress(), grey, image->dataSize());
    image->unlockBaseAddress();
    auto sample = std::make_shared<zmmedia::SampleBuffer>(image, 0);
    sample->setAttachment(zmext::kRPVideoSampleOrientationKey, orientation);
    return sample;
}

struct EncodedFrame {
    bool key = false;
    int32_t rotate = 0;
};

class EncodedFrames {
public:
    void install(zmext::ServerEncoderH264& encoder) {
        encoder.setEncodeCallBack([this](const std::vector<uint8_t>&, int32_t, int32_t, int32_t r, bool key,
                                         const std::vector<uint8_t>&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back({key, r});
            m_cv.notify_all();
        });
    }
    std::optional<EncodedFrame> wait(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_frames.size() > n; })) return std::nullopt;
        return m_frames[n];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<EncodedFrame> m_frames;
};

// One frame message as the app reads it: the header and the payload.
struct WireFrame {
    std::string header, payload;
};

inline std::optional<WireFrame> ReadWireFrame(zmtest::RawConn& conn) {
    auto header = conn.ReadExact(16, std::chrono::seconds(20));
    if (!header) return std::nullopt;
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= uint64_t(uint8_t((*header)[8 + i])) << (8 * i);
    auto payload = conn.ReadExact(length, std::chrono::seconds(20));
    if (!payload) return std::nullopt;
    return WireFrame{*header, *payload};
}

// A Darwin notification receiver of its own in the notify folder: a post made before some
// other step is already queued here when that step is seen.
class DarwinProbe {
public:
    explicit DarwinProbe(const std::string& folder) {
        m_path = folder + "/probe.ntf";
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        unlink(m_path.c_str());
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~DarwinProbe() {
        if (m_fd >= 0) close(m_fd);
        unlink(m_path.c_str());
    }
    bool ok() const { return m_fd >= 0; }
    // The names queued so far, taken without waiting.
    std::vector<std::string> take() {
        std::vector<std::string> names;
        char buffer[512];
        ssize_t n;
        while (m_fd >= 0 && (n = recv(m_fd, buffer, sizeof buffer, 0)) > 0) names.emplace_back(buffer, size_t(n));
        return names;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace zmexttest
