// The platform's movie writer without the platform: pixel buffers in, an H.264 QuickTime movie
// file out. Pictures are encoded with libx264 (High profile, no B-frames, the given frame rate,
// key-frame interval and average bit rate) and each coded picture is written to the file at
// once, so a reader can follow the file while it grows:
//
//   "ftyp", then "mdat" (size 0 while the file grows) holding the pictures' NAL units, each
//   behind a 4-byte big-endian length; at finish the "mdat" size is written and "moov" follows:
//   "mvhd", "trak" ("tkhd" with flags 1, track enabled; "mdia" with "mdhd", "hdlr" and "minf"
//   with "vmhd", "dinf" and "stbl": "stsd" / "avc1" / "avcC", "stts", "stss", "stsc", "stsz",
//   "stco").
//
// The stream is coded frame by frame with macroblock-adaptive frame/field coding, so that its
// pictures carry a picture order count of type 0 (as the platform's encoder writes them); the
// pictures themselves are progressive.
//
// States: Unknown (created), Writing (after startWriting), Completed (after finishWriting),
// Failed (a file or encoder error; `error()` tells it). Every call may come from any thread;
// one mutex of the writer guards its state and file and is held during an append or the finish.
// The finish's handler runs on the global dispatch queue with no lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/PixelBuffer.h"

typedef struct x264_t x264_t;

namespace zmmedia {

struct MovieWriterSettings {
    int width = 0;
    int height = 0;
    int frameRate = 30;
    int keyFrameInterval = 30;
    int bitRate = 1000000;  // bit/s
};

class MovieWriter {
public:
    enum class Status { Unknown, Writing, Completed, Failed };

    MovieWriter(std::string path, const MovieWriterSettings& settings);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    const std::string& path() const { return m_path; }
    Status status() const;
    std::string error() const;

    // Creates the file (a link in its place is refused) and the encoder: Writing, or Failed.
    bool startWriting();
    // Presentation times are counted from here (microseconds).
    void startSessionAtSourceTime(int64_t timeUs);
    // True while writing and the input is not marked finished.
    bool isReadyForMoreMediaData() const;
    // Encodes the picture and writes it. False when not ready, when the picture does not match
    // the settings' size, when its time is not after the previous one's, or on a failure (the
    // writer is then Failed).
    bool appendPixelBuffer(PixelBuffer& buffer, int64_t timeUs);
    void markAsFinished();
    // Writes the index; the handler runs afterwards on the global queue (also when the writer
    // failed). Nothing happens (and the handler is dropped) when writing never started.
    void finishWriting(std::function<void()> handler);

    // Pictures written so far.
    size_t sampleCount() const;

private:
    struct Sample {
        uint64_t offset;
        uint32_t size;
        bool key;
        int64_t timeUs;
    };
    void FailLocked(const std::string& why);
    bool WriteLocked(const void* data, size_t size);
    bool WriteIndexLocked();
    bool FlushEncoderLocked();
    bool WriteNalsLocked(void* nals, int count, int64_t timeUs, bool key);

    const std::string m_path;
    const MovieWriterSettings m_settings;
    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    std::string m_error;
    bool m_inputFinished = false;
    int m_fd = -1;
    x264_t* m_encoder = nullptr;
    std::vector<uint8_t> m_sps, m_pps;
    uint64_t m_mdatOffset = 0;
    uint64_t m_fileSize = 0;
    int64_t m_sessionStartUs = 0;
    int64_t m_lastTimeUs = INT64_MIN;
    int64_t m_pictures = 0;
    std::vector<Sample> m_samples;
};

}  // namespace zmmedia
