// Hardware-style H.264 through the platform's movie writer, which can only write files: the
// pictures are written into a movie file and the file is read back while it grows, the NAL units
// are taken out of its media-data box, grouped into frames, ordered by picture order count and
// handed to an output block. A separate one-picture movie gives the avcC configuration record
// (SPS and PPS) at the start, handed to a parameters block. The file being read is switched for
// a new one once it passes 50 MiB, cycling through five names.
//
// The files live in a folder of their own made for each encoder (mkdtemp below $TMPDIR or /tmp):
// "params.mp4" and "capture1.mp4" to "capture5.mp4". The folder and what is left in it go when
// the encoder is destroyed.
//
// Threads and locks. Pictures come in on the caller's thread under the encoder lock (m_lock),
// also held by shutdown(). Reading, grouping, ordering, the file switch's last reads and both
// blocks run on the encoder's serial read queue ("avencoder.read"). Two leaf locks: m_stateLock
// (the file being read, its read source, the avcC record) and m_blockLock (the two blocks; the
// blocks are called with it held, so once shutdown() has returned neither is called again).
// Order: m_lock, then m_blockLock or m_stateLock. shutdown() waits for the read queue with
// m_lock held, so no block of the read queue takes m_lock. A block may not call shutdown() or
// destroy the encoder's last owner while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WVideo/Render/H264ParamSets.h"
#include "platform/dispatch/Dispatch.h"

namespace zmmedia {
class FileReadSource;
class MovieWriter;
class PixelBuffer;
}  // namespace zmmedia

using NALData = std::vector<uint8_t>;

// Writes pictures into one movie file.
class VideoEncoder {
public:
    static std::shared_ptr<VideoEncoder> encoderForPath(const std::string& path, int height, int width, int frameRate,
                                                        int keyFrameInterval, int bitrate);
    ~VideoEncoder();

    // False when the writer failed ("writer error: ..." logged) or is busy (dropped silently).
    bool encodePixerBufferFrame(zmmedia::PixelBuffer& buffer);
    // Finishes the file; the handler runs on the global queue afterwards. Nothing happens (the
    // handler is dropped) when no picture was ever written.
    void finishWithCompletionHandler(std::function<void()> handler);
    const std::string& path() const { return m_path; }
    void setPath(const std::string& path) { m_path = path; }

private:
    VideoEncoder() = default;
    std::unique_ptr<zmmedia::MovieWriter> m_writer;
    bool m_sessionStarted = false;
    int64_t m_lastTimeUs = 0;
    std::string m_path;
};

// A box of a finished movie file (read through a file descriptor the caller keeps open).
class MP4Atom {
public:
    static std::shared_ptr<MP4Atom> atomAt(uint64_t offset, uint64_t size, uint32_t type, int file);
    MP4Atom(uint64_t offset, uint64_t size, uint32_t type, int file);

    // Up to count bytes of the payload from the payload offset (fewer at its end).
    NALData readAt(uint64_t offset, uint64_t count) const;
    bool setChildOffset(uint64_t offset);
    // The next child box; null past the last one or for a child that breaks its parent.
    std::shared_ptr<MP4Atom> nextChild();
    // The first child of the type at or after the payload offset.
    std::shared_ptr<MP4Atom> childOfType(uint32_t type, uint64_t startAt);

    uint64_t length() const { return m_length; }
    uint32_t type() const { return m_type; }
    uint64_t offset() const { return m_offset; }

private:
    int m_file;
    uint64_t m_offset;
    uint64_t m_length;
    uint32_t m_type;
    uint64_t m_nextChild = 0;
};

constexpr uint32_t MP4Type(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// One frame: its NAL units (no length prefix, no start code) and picture order count.
class EncodedFrame {
public:
    EncodedFrame(std::vector<NALData> frame, int poc) : m_frame(std::move(frame)), m_poc(poc) {}
    int poc() const { return m_poc; }
    void setPoc(int poc) { m_poc = poc; }
    const std::vector<NALData>& frame() const { return m_frame; }
    void setFrame(std::vector<NALData> frame) { m_frame = std::move(frame); }

private:
    std::vector<NALData> m_frame;
    int m_poc;
};

class AVEncoder : public std::enable_shared_from_this<AVEncoder> {
public:
    using OutputBlock = std::function<void(const std::vector<NALData>& nalus, bool keyFrame)>;
    using ParamsBlock = std::function<void(const NALData& avcC)>;
    static constexpr uint64_t kSwapThreshold = 52428800;  // 50 MiB
    static constexpr int kCaptureFiles = 5;

    // Null when the encoder's folder cannot be made.
    static std::shared_ptr<AVEncoder> encoderForHeight(int height, int width, int frameRate, int keyFrameInterval,
                                                       int bitrate);
    ~AVEncoder();
    AVEncoder(const AVEncoder&) = delete;
    AVEncoder& operator=(const AVEncoder&) = delete;

    void encodeWithBlock(OutputBlock output, ParamsBlock params);
    void encodePixerBufferFrame(zmmedia::PixelBuffer& buffer);
    NALData getConfigData() const;
    void shutdown();

    const std::string& folder() const { return m_folder; }
    std::string paramsPath() const { return m_folder + "/params.mp4"; }
    std::string capturePath(int n) const;
    int currentFile() const { return m_currentFile.load(); }
    bool swapping() const { return m_swapping.load(); }
    // The size past which the file being read is switched (tests make it small).
    void setSwapThreshold(uint64_t bytes) { m_swapThreshold.store(bytes); }

    // The avcC record found in a finished movie file: the first enabled track's
    // moov/trak/mdia/minf/stbl/stsd/avc1/avcC payload. False when a box is missing or broken.
    static bool ParseParamsFile(int fd, NALData* avcC);

    // Steps of the read side, for tests and the fuzz target; call them on one thread, with no
    // reading going on (before the first picture or after shutdown()).
    bool setConfig(const NALData& avcC);
    void onNALU(const uint8_t* nal, size_t length);
    // Reads a growing movie file as the read source would, as far as it goes: on from where the
    // last call stopped for the same descriptor, from the start for another one.
    void readFile(int fd);
    // Forgets what reading gathered: box scan, pending units, held frames.
    void restartReading();

private:
    AVEncoder(std::string folder, int height, int width, int frameRate, int keyFrameInterval, int bitrate);
    std::shared_ptr<VideoEncoder> MakeWriter(const std::string& path) const;
    void onParamsCompletion();
    bool parseParams(const std::string& path);
    void onFileUpdate();
    void scanToMediaData(uint64_t& available);
    void readAndDeliver(uint64_t available);
    void onEncodedFrame();
    void processStoredFrames();
    void deliverFrame(const std::vector<NALData>& nalus, bool keyFrame);
    void swapFiles(const std::string& oldPath, const std::string& newPath);
    bool startReading(const std::string& path);
    uint64_t readFileSize();

    const std::string m_folder;
    const int m_height, m_width, m_frameRate, m_keyFrameInterval, m_bitrate;

    // Under m_lock.
    std::recursive_mutex m_lock;
    std::shared_ptr<VideoEncoder> m_headerWriter;
    std::shared_ptr<VideoEncoder> m_writer;
    bool m_needParams = false;
    bool m_shutdown = false;
    std::atomic<bool> m_swapping{false};
    std::atomic<int> m_currentFile{1};
    std::atomic<uint64_t> m_swapThreshold{kSwapThreshold};

    // Under m_stateLock (changed on the read queue).
    mutable std::mutex m_stateLock;
    int m_inputFd = -1;
    std::unique_ptr<zmmedia::FileReadSource> m_readSource;
    NALData m_avcC;

    // Under m_blockLock.
    std::mutex m_blockLock;
    OutputBlock m_outputBlock;
    ParamsBlock m_paramsBlock;

    // The read queue's own.
    zmplatform::SerialQueue m_readQueue{"avencoder.read"};
    std::atomic<bool> m_stopped{false};
    int m_lastReadFd = -1;
    uint64_t m_readOffset = 0;
    int m_lengthSize = 4;
    NALData m_avcCBytes;  // what m_avcHeader views
    std::unique_ptr<avcCHeader> m_avcHeader;
    POCState m_pocState;
    int m_prevPOC = 0;
    bool m_foundMDAT = false;
    bool m_scanFailed = false;
    uint64_t m_posMDAT = 0;
    uint64_t m_bytesToNextAtom = 0;
    int m_prev_nal_idc = 0;
    int m_prev_nal_type = 0;
    std::vector<NALData> m_pendingNALU;
    std::vector<EncodedFrame> m_frames;
};
