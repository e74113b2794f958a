#include "platform/replaykit/SharedScreen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/replaykit/ScreenSource.h"

namespace zmplatform {

namespace {

constexpr uint32_t kMagic = 0x53534D5A;  // "ZMSS" in memory
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 64;
constexpr int kMaxSide = 8192;
constexpr int kReadTries = 4;

struct Header {
    uint32_t magic;
    uint32_t version;
    uint64_t sequence;
    uint32_t width;
    uint32_t height;
};

uint64_t LoadSequence(const Header* h, int order) { return __atomic_load_n(&h->sequence, order); }
uint32_t Load(const uint32_t* v) { return __atomic_load_n(v, __ATOMIC_RELAXED); }

bool SidesOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

}  // namespace

std::string SharedScreenPath() {
    if (const char* env = std::getenv("ZM_SHARED_SCREEN"); env && *env) return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string(run) + "/zm-screen";
    return "/tmp/zm-screen-" + std::to_string(::getuid());
}

// The file and its mapping.
class SharedScreenMap {
public:
    SharedScreenMap(std::string path, bool write) : m_path(std::move(path)), m_write(write) {}
    ~SharedScreenMap() {
        unmap();
        if (m_fd >= 0) ::close(m_fd);
    }
    // Opens the file (once) and maps at least its current size; false when it cannot.
    bool open() {
        if (m_fd >= 0) return true;
        if (m_refused) return false;
        const int flags = (m_write ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC;
        m_fd = ::open(m_path.c_str(), flags, 0600);
        if (m_fd < 0) {
            // Not there yet is no fault of the reader: the app has not published.
            if (m_write || errno != ENOENT) refuse(std::strerror(errno));
            return false;
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
            ::close(m_fd);
            m_fd = -1;
            refuse("not a plain file of this user's alone");
            return false;
        }
        return true;
    }
    // Maps size bytes at least (the writer grows the file to them first).
    bool ensure(size_t size) {
        if (!open()) return false;
        if (size <= m_size) return true;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) return false;
        if (size_t(st.st_size) < size) {
            if (!m_write) return false;
            if (::ftruncate(m_fd, off_t(size)) != 0) {
                std::fprintf(stderr, "SharedScreen: cannot grow %s: %s\n", m_path.c_str(), std::strerror(errno));
                return false;
            }
            st.st_size = off_t(size);
        }
        unmap();
        void* at = ::mmap(nullptr, size_t(st.st_size), m_write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_fd, 0);
        if (at == MAP_FAILED) return false;
        m_base = static_cast<uint8_t*>(at);
        m_size = size_t(st.st_size);
        return true;
    }
    uint8_t* base() const { return m_base; }
    size_t size() const { return m_size; }
    Header* header() const { return reinterpret_cast<Header*>(m_base); }

private:
    void unmap() {
        if (m_base) ::munmap(m_base, m_size);
        m_base = nullptr;
        m_size = 0;
    }
    void refuse(const char* why) {
        m_refused = true;
        std::fprintf(stderr, "SharedScreen: %s refused: %s\n", m_path.c_str(), why);
    }

    const std::string m_path;
    const bool m_write;
    int m_fd = -1;
    bool m_refused = false;
    uint8_t* m_base = nullptr;
    size_t m_size = 0;
};

SharedScreenWriter::SharedScreenWriter(std::string path) : m_map(std::make_unique<SharedScreenMap>(std::move(path), true)) {}
SharedScreenWriter::~SharedScreenWriter() = default;

bool SharedScreenWriter::publish(int width, int height, const uint32_t* pixels) {
    if (!SidesOk(width, height) || !pixels) return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (!m_map->ensure(kHeaderSize + bytes)) return false;
    Header* h = m_map->header();
    const uint64_t sequence = LoadSequence(h, __ATOMIC_RELAXED) | 1;  // odd: being written
    __atomic_store_n(&h->sequence, sequence, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    __atomic_store_n(&h->magic, kMagic, __ATOMIC_RELAXED);
    __atomic_store_n(&h->version, kVersion, __ATOMIC_RELAXED);
    __atomic_store_n(&h->width, uint32_t(width), __ATOMIC_RELAXED);
    __atomic_store_n(&h->height, uint32_t(height), __ATOMIC_RELAXED);
    std::memcpy(m_map->base() + kHeaderSize, pixels, bytes);
    __atomic_store_n(&h->sequence, sequence + 1, __ATOMIC_RELEASE);
    ++m_published;
    return true;
}

SharedScreenSource::SharedScreenSource(std::string path) : m_map(std::make_unique<SharedScreenMap>(std::move(path), false)) {}
SharedScreenSource::~SharedScreenSource() = default;

bool SharedScreenSource::setOrientation(int64_t orientation) {
    if (orientation != 1 && orientation != 3 && orientation != 6 && orientation != 8) return false;
    m_orientation = orientation;
    return true;
}

bool SharedScreenSource::readPicture() {
    if (!m_map->ensure(kHeaderSize)) return false;
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const Header* h = m_map->header();
        const uint64_t before = LoadSequence(h, __ATOMIC_ACQUIRE);
        if (before == 0) return false;  // nothing published yet
        if (before & 1) continue;
        if (Load(&h->magic) != kMagic || Load(&h->version) != kVersion) return false;
        const int64_t w = Load(&h->width), hgt = Load(&h->height);
        if (!SidesOk(w, hgt)) return false;
        const size_t bytes = size_t(w) * size_t(hgt) * 4;
        // A larger picture than this mapping: the file has grown since.
        if (!m_map->ensure(kHeaderSize + bytes)) return false;
        h = m_map->header();
        std::vector<uint8_t> picture(bytes);
        std::memcpy(picture.data(), m_map->base() + kHeaderSize, bytes);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (LoadSequence(h, __ATOMIC_RELAXED) != before) continue;
        m_width = int(w);
        m_height = int(hgt);
        m_picture = std::move(picture);
        return true;
    }
    // Written over on every try: the last whole picture goes again.
    return !m_picture.empty();
}

std::shared_ptr<zmmedia::SampleBuffer> SharedScreenSource::next() {
    if (!readPicture()) return nullptr;
    auto image = zmmedia::PixelBuffer::Create(m_width, m_height, zmmedia::kPixelFormat32BGRA);
    if (!image) return nullptr;
    image->lockBaseAddress();
    for (int y = 0; y < m_height; ++y)
        std::memcpy(image->baseAddress() + size_t(y) * image->bytesPerRow(), m_picture.data() + size_t(y) * size_t(m_width) * 4,
                    size_t(m_width) * 4);
    image->unlockBaseAddress();
    auto sample = std::make_shared<zmmedia::SampleBuffer>(image, int64_t(++m_samples) * 1000000 / 60);
    sample->setAttachment(kRPVideoSampleOrientationKey, m_orientation);
    return sample;
}

}  // namespace zmplatform
