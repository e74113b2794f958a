#include "ZODudu/WVideo/Render/AVEncoder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ZODudu/WVideo/WVideo.h"
#include "platform/media/FileReadSource.h"
#include "platform/media/MovieWriter.h"

namespace {

const char* const kSource = "ZODudu/WVideo/Render/AVEncoder";
// The longest avcC record read from a parameters file.
constexpr uint64_t kMaxAvcC = 1 << 16;

bool ReadExactly(int fd, uint64_t offset, void* out, size_t count) {
    auto* p = static_cast<uint8_t*>(out);
    while (count > 0) {
        const ssize_t n = ::pread(fd, p, count, off_t(offset));
        if (n <= 0) return false;
        p += n;
        count -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int64_t WallClockUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---- VideoEncoder ----

std::shared_ptr<VideoEncoder> VideoEncoder::encoderForPath(const std::string& path, int height, int width,
                                                           int frameRate, int keyFrameInterval, int bitrate) {
    std::shared_ptr<VideoEncoder> enc(new VideoEncoder());
    enc->m_path = path;
    ::unlink(path.c_str());
    zmmedia::MovieWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = frameRate;
    settings.keyFrameInterval = keyFrameInterval;
    settings.bitRate = bitrate;
    enc->m_writer = std::make_unique<zmmedia::MovieWriter>(path, settings);
    // The file exists from here on, so a reader can open it before the first picture lands.
    enc->m_writer->startWriting();
    return enc;
}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::encodePixerBufferFrame(zmmedia::PixelBuffer& buffer) {
    // Presentation times: the wall clock in microseconds, kept increasing.
    int64_t now = WallClockUs();
    if (m_sessionStarted && now <= m_lastTimeUs) now = m_lastTimeUs + 1;
    if (!m_sessionStarted) {
        m_writer->startSessionAtSourceTime(now);
        m_sessionStarted = true;
    }
    if (m_writer->status() == zmmedia::MovieWriter::Status::Failed) {
        WVIDEO_LOG(kSource, "writer error: %s", m_writer->error().c_str());
        return false;
    }
    if (!m_writer->isReadyForMoreMediaData()) return false;
    m_lastTimeUs = now;
    if (!m_writer->appendPixelBuffer(buffer, now)) {
        if (m_writer->status() == zmmedia::MovieWriter::Status::Failed)
            WVIDEO_LOG(kSource, "writer error: %s", m_writer->error().c_str());
        return false;
    }
    return true;
}

void VideoEncoder::finishWithCompletionHandler(std::function<void()> handler) {
    if (!m_sessionStarted) return;
    m_writer->markAsFinished();
    m_writer->finishWriting(std::move(handler));
}

// ---- MP4Atom ----

std::shared_ptr<MP4Atom> MP4Atom::atomAt(uint64_t offset, uint64_t size, uint32_t type, int file) {
    return std::make_shared<MP4Atom>(offset, size, type, file);
}

MP4Atom::MP4Atom(uint64_t offset, uint64_t size, uint32_t type, int file)
    : m_file(file), m_offset(offset), m_length(size), m_type(type) {}

NALData MP4Atom::readAt(uint64_t offset, uint64_t count) const {
    if (offset >= m_length) return {};
    if (count > m_length - offset) count = m_length - offset;
    NALData out(static_cast<size_t>(count));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(m_file, out.data() + got, out.size() - got, off_t(m_offset + offset + got));
        if (n <= 0) break;
        got += size_t(n);
    }
    out.resize(got);
    return out;
}

bool MP4Atom::setChildOffset(uint64_t offset) {
    m_nextChild = offset;
    return true;
}

std::shared_ptr<MP4Atom> MP4Atom::nextChild() {
    if (m_length < 8 || m_nextChild > m_length - 8) return nullptr;
    const NALData header = readAt(m_nextChild, 8);
    if (header.size() < 8) return nullptr;
    uint64_t size = BE32(header.data());
    const uint32_t type = BE32(header.data() + 4);
    uint64_t headerSize = type == MP4Type("uuid") ? 24 : 8;
    if (size == 0) {
        size = m_length - m_nextChild;  // to the end of the parent
    } else if (size == 1) {
        const NALData large = readAt(m_nextChild + 8, 8);
        if (large.size() < 8 || (large[0] & 0x80) != 0) return nullptr;
        size = uint64_t(BE32(large.data())) << 32 | BE32(large.data() + 4);
        headerSize += 8;
    }
    // A box smaller than its header, or one passing its parent's end, breaks the parent.
    if (size < headerSize || size > m_length - m_nextChild) return nullptr;
    const uint64_t at = m_nextChild;
    m_nextChild += size;
    return atomAt(m_offset + at + headerSize, size - headerSize, type, m_file);
}

std::shared_ptr<MP4Atom> MP4Atom::childOfType(uint32_t type, uint64_t startAt) {
    setChildOffset(startAt);
    for (std::shared_ptr<MP4Atom> child = nextChild(); child; child = nextChild()) {
        if (child->type() == type) return child;
    }
    return nullptr;
}

// ---- AVEncoder ----

std::shared_ptr<AVEncoder> AVEncoder::encoderForHeight(int height, int width, int frameRate, int keyFrameInterval,
                                                       int bitrate) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/avencoder-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        WVIDEO_LOG(kSource, "cannot make a folder for the encoder's files: %s", std::strerror(errno));
        return nullptr;
    }
    return std::shared_ptr<AVEncoder>(new AVEncoder(pattern, height, width, frameRate, keyFrameInterval, bitrate));
}

AVEncoder::AVEncoder(std::string folder, int height, int width, int frameRate, int keyFrameInterval, int bitrate)
    : m_folder(std::move(folder)),
      m_height(height),
      m_width(width),
      m_frameRate(frameRate),
      m_keyFrameInterval(keyFrameInterval),
      m_bitrate(bitrate) {
    WVIDEO_LOG(kSource,
               "VideoEncoder encoderForPath:%s Height:%d andWidth:%d andFrameRate:%d andKeyFrameInterval:%d "
               "andBitRate:%d.\n",
               paramsPath().c_str(), height, width, frameRate, keyFrameInterval, bitrate);
    m_headerWriter = MakeWriter(paramsPath());
    m_currentFile = 1;
    m_writer = MakeWriter(capturePath(1));
}

AVEncoder::~AVEncoder() {
    shutdown();
    if (DIR* dir = ::opendir(m_folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((m_folder + "/" + e->d_name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(m_folder.c_str());
}

std::shared_ptr<VideoEncoder> AVEncoder::MakeWriter(const std::string& path) const {
    return VideoEncoder::encoderForPath(path, m_height, m_width, m_frameRate, m_keyFrameInterval, m_bitrate);
}

std::string AVEncoder::capturePath(int n) const { return m_folder + "/capture" + std::to_string(n) + ".mp4"; }

void AVEncoder::encodeWithBlock(OutputBlock output, ParamsBlock params) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    {
        std::lock_guard<std::mutex> blocks(m_blockLock);
        m_outputBlock = std::move(output);
        m_paramsBlock = std::move(params);
    }
    m_needParams = true;
}

uint64_t AVEncoder::readFileSize() {
    std::lock_guard<std::mutex> lock(m_stateLock);
    struct stat st;
    if (m_inputFd < 0 || ::fstat(m_inputFd, &st) != 0) return 0;
    return uint64_t(st.st_size);
}

void AVEncoder::encodePixerBufferFrame(zmmedia::PixelBuffer& buffer) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_shutdown) return;
    const std::weak_ptr<AVEncoder> weak = weak_from_this();
    if (m_needParams) {
        m_needParams = false;
        if (m_headerWriter && m_headerWriter->encodePixerBufferFrame(buffer)) {
            std::shared_ptr<VideoEncoder> header = m_headerWriter;
            header->finishWithCompletionHandler([weak, header]() mutable {
                if (std::shared_ptr<AVEncoder> self = weak.lock())
                    self->m_readQueue.async([weak] {
                        if (std::shared_ptr<AVEncoder> s = weak.lock()) s->onParamsCompletion();
                    });
                header.reset();
            });
            m_headerWriter.reset();
        }
    }
    if (!m_swapping.load() && readFileSize() > m_swapThreshold.load()) {
        m_swapping = true;
        const int next = m_currentFile.load() % kCaptureFiles + 1;
        m_currentFile = next;
        WVIDEO_LOG(kSource, "Swap to file %d", next);
        std::shared_ptr<VideoEncoder> old = std::move(m_writer);
        m_writer = MakeWriter(capturePath(next));
        std::unique_ptr<zmmedia::FileReadSource> source;
        {
            std::lock_guard<std::mutex> state(m_stateLock);
            source = std::move(m_readSource);
        }
        if (source) source->cancel();
        const std::string newPath = capturePath(next);
        std::shared_ptr<zmmedia::FileReadSource> released(std::move(source));
        m_readQueue.async([weak, old, released, newPath]() mutable {
            released.reset();
            const std::string oldPath = old->path();
            std::shared_ptr<VideoEncoder> finishing = old;
            old->finishWithCompletionHandler([weak, finishing, oldPath, newPath]() mutable {
                if (std::shared_ptr<AVEncoder> self = weak.lock())
                    self->m_readQueue.async([weak, oldPath, newPath] {
                        if (std::shared_ptr<AVEncoder> s = weak.lock()) s->swapFiles(oldPath, newPath);
                    });
                finishing.reset();
            });
        });
    }
    if (m_writer) m_writer->encodePixerBufferFrame(buffer);
}

NALData AVEncoder::getConfigData() const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_avcC;
}

void AVEncoder::shutdown() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_shutdown) return;
    m_shutdown = true;
    m_stopped = true;
    if (m_headerWriter) {
        std::shared_ptr<VideoEncoder> header = std::move(m_headerWriter);
        header->finishWithCompletionHandler([header]() mutable { header.reset(); });
    }
    if (m_writer) {
        std::shared_ptr<VideoEncoder> writer = std::move(m_writer);
        writer->finishWithCompletionHandler([writer]() mutable { writer.reset(); });
    }
    std::unique_ptr<zmmedia::FileReadSource> source;
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        source = std::move(m_readSource);
    }
    if (source) source->cancel();
    m_readQueue.sync([this, &source] {
        source.reset();
        std::lock_guard<std::mutex> state(m_stateLock);
        if (m_inputFd >= 0) ::close(m_inputFd);
        m_inputFd = -1;
        m_frames.clear();
        m_pendingNALU.clear();
        m_avcC.clear();
    });
    source.reset();
    std::lock_guard<std::mutex> blocks(m_blockLock);
    m_outputBlock = nullptr;
    m_paramsBlock = nullptr;
}

bool AVEncoder::ParseParamsFile(int fd, NALData* avcC) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    MP4Atom file(0, uint64_t(st.st_size), MP4Type("file"), fd);
    std::shared_ptr<MP4Atom> moov = file.childOfType(MP4Type("moov"), 0);
    if (!moov) return false;
    std::shared_ptr<MP4Atom> trak;
    moov->setChildOffset(0);
    for (std::shared_ptr<MP4Atom> child = moov->nextChild(); child; child = moov->nextChild()) {
        if (child->type() != MP4Type("trak")) continue;
        std::shared_ptr<MP4Atom> tkhd = child->childOfType(MP4Type("tkhd"), 0);
        if (!tkhd) continue;
        const NALData flags = tkhd->readAt(3, 1);
        if (flags.size() == 1 && (flags[0] & 1) != 0) {
            trak = child;
            break;
        }
    }
    if (!trak) return false;
    std::shared_ptr<MP4Atom> box = trak->childOfType(MP4Type("mdia"), 0);
    if (box) box = box->childOfType(MP4Type("minf"), 0);
    if (box) box = box->childOfType(MP4Type("stbl"), 0);
    if (box) box = box->childOfType(MP4Type("stsd"), 0);
    if (box) box = box->childOfType(MP4Type("avc1"), 8);
    if (box) box = box->childOfType(MP4Type("avcC"), 78);
    if (!box || box->length() > kMaxAvcC) return false;
    NALData record = box->readAt(0, box->length());
    if (record.size() != box->length()) return false;
    if (avcC != nullptr) *avcC = std::move(record);
    return true;
}

bool AVEncoder::parseParams(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    NALData record;
    const bool found = ParseParamsFile(fd, &record);
    ::close(fd);
    return found && setConfig(record);
}

bool AVEncoder::setConfig(const NALData& avcC) {
    if (avcC.size() < 5) return false;
    m_avcCBytes = avcC;
    m_avcHeader = std::make_unique<avcCHeader>(m_avcCBytes.data(), m_avcCBytes.size());
    m_lengthSize = (m_avcCBytes[4] & 3) + 1;
    m_pocState = POCState();
    m_pocState.SetHeader(m_avcHeader.get());
    std::lock_guard<std::mutex> state(m_stateLock);
    m_avcC = avcC;
    return true;
}

void AVEncoder::onParamsCompletion() {
    if (m_stopped.load()) return;
    if (!parseParams(paramsPath())) {
        WVIDEO_LOG(kSource, "no configuration record in %s", paramsPath().c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> blocks(m_blockLock);
        if (m_paramsBlock) m_paramsBlock(m_avcCBytes);
    }
    m_swapping = false;
    startReading(capturePath(m_currentFile.load()));
}

bool AVEncoder::startReading(const std::string& path) {
    if (m_stopped.load()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        WVIDEO_LOG(kSource, "cannot read %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const std::weak_ptr<AVEncoder> weak = weak_from_this();
    auto source = std::make_unique<zmmedia::FileReadSource>(fd, path, m_readQueue.queue(), [weak] {
        if (std::shared_ptr<AVEncoder> self = weak.lock()) self->onFileUpdate();
    });
    zmmedia::FileReadSource* started = source.get();
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        m_inputFd = fd;
        m_readOffset = 0;
        m_readSource = std::move(source);
    }
    started->resume();
    return true;
}

void AVEncoder::readFile(int fd) {
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        m_inputFd = fd;
    }
    if (fd != m_lastReadFd) {
        m_lastReadFd = fd;
        m_readOffset = 0;
        m_foundMDAT = false;
        m_scanFailed = false;
        m_bytesToNextAtom = 0;
    }
    onFileUpdate();
    std::lock_guard<std::mutex> state(m_stateLock);
    m_inputFd = -1;
}

void AVEncoder::restartReading() {
    m_lastReadFd = -1;
    m_readOffset = 0;
    m_foundMDAT = false;
    m_scanFailed = false;
    m_bytesToNextAtom = 0;
    m_pendingNALU.clear();
    m_frames.clear();
    m_prevPOC = 0;
    m_prev_nal_idc = 0;
    m_prev_nal_type = 0;
}

void AVEncoder::scanToMediaData(uint64_t& available) {
    while (!m_foundMDAT && !m_scanFailed && available > 8) {
        if (m_bytesToNextAtom == 0) {
            uint8_t header[8];
            if (!ReadExactly(m_inputFd, m_readOffset, header, 8)) return;
            m_readOffset += 8;
            available -= 8;
            const uint32_t size = BE32(header);
            if (BE32(header + 4) == MP4Type("mdat")) {
                m_foundMDAT = true;
                m_posMDAT = m_readOffset - 8;
                break;
            }
            if (size < 8) {
                // A box of 64-bit size or one running to the end of the file ahead of the
                // movie data: nothing behind it can be found.
                WVIDEO_LOG(kSource, "unreadable box ahead of the movie data (size %u)", size);
                m_scanFailed = true;
                return;
            }
            m_bytesToNextAtom = size - 8;
        }
        const uint64_t skip = m_bytesToNextAtom < available ? m_bytesToNextAtom : available;
        m_readOffset += skip;
        available -= skip;
        m_bytesToNextAtom -= skip;
    }
}

void AVEncoder::onFileUpdate() {
    if (m_inputFd < 0) return;
    struct stat st;
    if (::fstat(m_inputFd, &st) != 0 || uint64_t(st.st_size) < m_readOffset) return;
    uint64_t available = uint64_t(st.st_size) - m_readOffset;
    scanToMediaData(available);
    if (m_foundMDAT) readAndDeliver(available);
}

void AVEncoder::readAndDeliver(uint64_t available) {
    const uint64_t lengthSize = uint64_t(m_lengthSize);
    while (available > lengthSize) {
        uint8_t prefix[4];
        if (!ReadExactly(m_inputFd, m_readOffset, prefix, size_t(lengthSize))) return;
        uint64_t length = 0;
        for (uint64_t i = 0; i < lengthSize; ++i)
            length = length << 8 | prefix[i];
        // A NAL unit still being written: its prefix is read again with the next update.
        if (available - lengthSize < length) return;
        NALData nal(static_cast<size_t>(length));
        if (length > 0 && !ReadExactly(m_inputFd, m_readOffset + lengthSize, nal.data(), nal.size())) return;
        m_readOffset += lengthSize + length;
        available -= lengthSize + length;
        if (!nal.empty()) onNALU(nal.data(), nal.size());
    }
}

void AVEncoder::onNALU(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) return;
    const int idc = data[0] & 0x60;
    const int type = data[0] & 0x1F;
    if (m_pendingNALU.empty()) {
        m_pendingNALU.emplace_back(data, data + length);
    } else {
        bool join = false;
        if (m_prev_nal_type > 5) {
            join = true;
        } else if (type <= 5) {
            const bool sameIdc = idc == m_prev_nal_idc || (idc != 0 && m_prev_nal_idc != 0);
            const bool idrAfterOther = type == 5 && m_prev_nal_type != 5;
            bool continues = type == 0;
            if (!continues) {
                NALUnit unit(data, int(length > size_t(INT32_MAX) ? INT32_MAX : length));
                unit.Skip(8);
                continues = unit.GetUE() != 0;  // first_mb_in_slice
            }
            join = sameIdc && !idrAfterOther && continues;
        }
        if (!join) {
            onEncodedFrame();
            m_pendingNALU.clear();
        }
        m_pendingNALU.emplace_back(data, data + length);
    }
    m_prev_nal_idc = idc;
    m_prev_nal_type = type;
}

void AVEncoder::onEncodedFrame() {
    int poc = 0;
    for (NALData& nal : m_pendingNALU) {
        NALUnit unit(nal.data(), int(nal.size() > size_t(INT32_MAX) ? INT32_MAX : nal.size()));
        if (m_pocState.GetPOC(&unit, &poc)) break;
        poc = 0;
    }
    if (poc == 0) {
        processStoredFrames();
        deliverFrame(m_pendingNALU, true);
        m_prevPOC = 0;
        return;
    }
    if (poc > m_prevPOC) {
        processStoredFrames();
        m_prevPOC = poc;
    }
    m_frames.emplace_back(m_pendingNALU, poc);
}

void AVEncoder::processStoredFrames() {
    for (const EncodedFrame& f : m_frames)
        deliverFrame(f.frame(), false);
    m_frames.clear();
}

void AVEncoder::deliverFrame(const std::vector<NALData>& nalus, bool keyFrame) {
    std::lock_guard<std::mutex> blocks(m_blockLock);
    if (m_outputBlock) m_outputBlock(nalus, keyFrame);
}

void AVEncoder::swapFiles(const std::string& oldPath, const std::string& newPath) {
    if (m_stopped.load()) return;
    if (m_inputFd >= 0) {
        // The rest of the finished file's movie data.
        struct stat st;
        uint64_t available = ::fstat(m_inputFd, &st) == 0 && uint64_t(st.st_size) > m_readOffset
                                 ? uint64_t(st.st_size) - m_readOffset
                                 : 0;
        scanToMediaData(available);
        uint8_t size[4];
        if (m_foundMDAT && ReadExactly(m_inputFd, m_posMDAT, size, 4)) {
            const uint64_t end = m_posMDAT + BE32(size);
            if (end > m_readOffset) readAndDeliver(end - m_readOffset);
        }
        std::lock_guard<std::mutex> state(m_stateLock);
        ::close(m_inputFd);
        m_inputFd = -1;
    }
    m_foundMDAT = false;
    m_scanFailed = false;
    m_bytesToNextAtom = 0;
    ::unlink(oldPath.c_str());
    startReading(newPath);
    m_swapping = false;
}
