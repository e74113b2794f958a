#include "platform/media/MovieWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

extern "C" {
#include <x264.h>
}

#include "platform/dispatch/Dispatch.h"

namespace zmmedia {

namespace {

constexpr uint32_t kMovieTimescale = 1000;
constexpr uint32_t kMediaTimescale = 90000;

class BoxWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    void fourcc(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // Opens a box; close() writes its size.
    size_t open(const char* type) {
        const size_t at = bytes.size();
        u32(0);
        fourcc(type);
        return at;
    }
    size_t openFull(const char* type, uint32_t version, uint32_t flags) {
        const size_t at = open(type);
        u32(version << 24 | (flags & 0xFFFFFF));
        return at;
    }
    void close(size_t at) {
        const uint32_t size = uint32_t(bytes.size() - at);
        bytes[at] = uint8_t(size >> 24);
        bytes[at + 1] = uint8_t(size >> 16);
        bytes[at + 2] = uint8_t(size >> 8);
        bytes[at + 3] = uint8_t(size);
    }
    void matrix() {
        const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
        for (uint32_t v : m)
            u32(v);
    }
};

uint32_t ToMediaTime(int64_t us) { return uint32_t(us * kMediaTimescale / 1000000); }

}  // namespace

MovieWriter::MovieWriter(std::string path, const MovieWriterSettings& settings)
    : m_path(std::move(path)), m_settings(settings) {}

MovieWriter::~MovieWriter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_encoder != nullptr) x264_encoder_close(m_encoder);
    if (m_fd >= 0) ::close(m_fd);
}

MovieWriter::Status MovieWriter::status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

std::string MovieWriter::error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

size_t MovieWriter::sampleCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples.size();
}

void MovieWriter::FailLocked(const std::string& why) {
    m_status = Status::Failed;
    if (m_error.empty()) m_error = why;
}

bool MovieWriter::WriteLocked(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            FailLocked(std::string("write failed: ") + std::strerror(errno));
            return false;
        }
        p += n;
        size -= size_t(n);
        m_fileSize += uint64_t(n);
    }
    return true;
}

bool MovieWriter::startWriting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status != Status::Unknown) return false;
    const MovieWriterSettings& s = m_settings;
    if (s.width <= 0 || s.height <= 0 || (s.width & 1) || (s.height & 1) || s.width > 16384 || s.height > 16384 ||
        s.frameRate <= 0 || s.bitRate <= 0) {
        FailLocked("unsupported output settings");
        return false;
    }
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        FailLocked("cannot create " + m_path + ": " + std::strerror(errno));
        return false;
    }

    x264_param_t p;
    if (x264_param_default_preset(&p, "veryfast", "zerolatency") != 0) {
        FailLocked("encoder preset refused");
        return false;
    }
    p.i_width = s.width;
    p.i_height = s.height;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = uint32_t(s.frameRate);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = uint32_t(s.frameRate);
    p.b_vfr_input = 0;
    p.i_bframe = 0;
    p.b_interlaced = 1;
    p.i_keyint_max = s.keyFrameInterval > 0 ? s.keyFrameInterval : X264_KEYINT_MAX_INFINITE;
    p.i_scenecut_threshold = 0;  // key frames at the interval only
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = s.bitRate / 1000 > 0 ? s.bitRate / 1000 : 1;
    p.i_threads = 1;
    p.b_annexb = 0;  // NAL units behind their 4-byte length, as the file stores them
    p.b_repeat_headers = 0;
    p.i_log_level = X264_LOG_NONE;
    if (x264_param_apply_profile(&p, "high") != 0) {
        FailLocked("profile refused");
        return false;
    }
    m_encoder = x264_encoder_open(&p);
    if (m_encoder == nullptr) {
        FailLocked("encoder did not open");
        return false;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(m_encoder, &nals, &count) < 0) {
        FailLocked("no parameter sets");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> body(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
        if (nals[i].i_type == NAL_SPS && m_sps.empty()) m_sps = body;
        if (nals[i].i_type == NAL_PPS && m_pps.empty()) m_pps = body;
    }
    if (m_sps.size() < 4 || m_pps.empty() || m_sps.size() > 0xFFFF || m_pps.size() > 0xFFFF) {
        FailLocked("no parameter sets");
        return false;
    }

    BoxWriter head;
    const size_t ftyp = head.open("ftyp");
    head.fourcc("qt  ");
    head.u32(0);
    head.fourcc("qt  ");
    head.close(ftyp);
    m_mdatOffset = head.bytes.size();
    head.u32(0);  // the box runs to the end of the file until its size is known
    head.fourcc("mdat");
    if (!WriteLocked(head.bytes.data(), head.bytes.size())) return false;
    m_status = Status::Writing;
    return true;
}

void MovieWriter::startSessionAtSourceTime(int64_t timeUs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessionStartUs = timeUs;
}

bool MovieWriter::isReadyForMoreMediaData() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status == Status::Writing && !m_inputFinished;
}

bool MovieWriter::WriteNalsLocked(void* nalsIn, int count, int64_t timeUs, bool key) {
    auto* nals = static_cast<x264_nal_t*>(nalsIn);
    uint64_t size = 0;
    for (int i = 0; i < count; ++i)
        size += uint64_t(nals[i].i_payload);
    if (size == 0) return true;
    if (m_fileSize + size - m_mdatOffset > UINT32_MAX) {
        FailLocked("movie data past 4 GiB");
        return false;
    }
    const uint64_t offset = m_fileSize;
    // One write per picture: a reader sees the picture's NAL units appear together.
    std::vector<uint8_t> all;
    all.reserve(size_t(size));
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    if (!WriteLocked(all.data(), all.size())) return false;
    m_samples.push_back(Sample{offset, uint32_t(size), key, timeUs});
    return true;
}

bool MovieWriter::appendPixelBuffer(PixelBuffer& buffer, int64_t timeUs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status != Status::Writing || m_inputFinished) return false;
    if (buffer.width() != m_settings.width || buffer.height() != m_settings.height) return false;
    if (m_lastTimeUs != INT64_MIN && timeUs <= m_lastTimeUs) return false;
    m_lastTimeUs = timeUs;

    x264_picture_t pic;
    if (x264_picture_alloc(&pic, X264_CSP_I420, m_settings.width, m_settings.height) != 0) {
        FailLocked("out of memory");
        return false;
    }
    buffer.convertToI420(pic.img.plane[0], pic.img.i_stride[0], pic.img.plane[1], pic.img.i_stride[1],
                         pic.img.plane[2], pic.img.i_stride[2]);
    pic.i_pts = m_pictures++;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int r = x264_encoder_encode(m_encoder, &nals, &count, &pic, &out);
    x264_picture_clean(&pic);
    if (r < 0) {
        FailLocked("encoding failed");
        return false;
    }
    // Without B-frames or look-ahead the picture comes out of its own call.
    return WriteNalsLocked(nals, count, timeUs - m_sessionStartUs, out.b_keyframe != 0);
}

void MovieWriter::markAsFinished() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputFinished = true;
}

bool MovieWriter::FlushEncoderLocked() {
    while (m_encoder != nullptr && x264_encoder_delayed_frames(m_encoder) > 0) {
        x264_picture_t out;
        x264_nal_t* nals = nullptr;
        int count = 0;
        if (x264_encoder_encode(m_encoder, &nals, &count, nullptr, &out) < 0) return false;
        const int64_t t = m_samples.empty() ? 0 : m_samples.back().timeUs + 1000000 / m_settings.frameRate;
        if (!WriteNalsLocked(nals, count, t, out.b_keyframe != 0)) return false;
    }
    return true;
}

bool MovieWriter::WriteIndexLocked() {
    const MovieWriterSettings& s = m_settings;
    const size_t n = m_samples.size();
    // Sample durations: the gap to the next picture; the last one lasts one frame interval.
    std::vector<uint32_t> durations(n);
    const uint32_t frameTicks = kMediaTimescale / uint32_t(s.frameRate) > 0 ? kMediaTimescale / uint32_t(s.frameRate) : 1;
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t d = frameTicks;
        if (i + 1 < n) {
            const uint32_t a = ToMediaTime(m_samples[i].timeUs), b = ToMediaTime(m_samples[i + 1].timeUs);
            d = b > a ? b - a : 1;
        }
        durations[i] = d;
        total += d;
    }
    const uint32_t mediaDuration = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
    const uint32_t movieDuration = uint32_t(total * kMovieTimescale / kMediaTimescale);

    BoxWriter w;
    const size_t moov = w.open("moov");
    const size_t mvhd = w.openFull("mvhd", 0, 0);
    w.u32(0);
    w.u32(0);
    w.u32(kMovieTimescale);
    w.u32(movieDuration);
    w.u32(0x00010000);
    w.u16(0x0100);
    w.zeros(10);
    w.matrix();
    w.zeros(24);
    w.u32(2);
    w.close(mvhd);

    const size_t trak = w.open("trak");
    const size_t tkhd = w.openFull("tkhd", 0, 1);
    w.u32(0);
    w.u32(0);
    w.u32(1);
    w.u32(0);
    w.u32(movieDuration);
    w.zeros(8);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.matrix();
    w.u32(uint32_t(s.width) << 16);
    w.u32(uint32_t(s.height) << 16);
    w.close(tkhd);

    const size_t mdia = w.open("mdia");
    const size_t mdhd = w.openFull("mdhd", 0, 0);
    w.u32(0);
    w.u32(0);
    w.u32(kMediaTimescale);
    w.u32(mediaDuration);
    w.u16(0x55C4);  // "und"
    w.u16(0);
    w.close(mdhd);
    const size_t hdlr = w.openFull("hdlr", 0, 0);
    w.u32(0);
    w.fourcc("vide");
    w.zeros(12);
    const char name[] = "VideoHandler";
    w.bytes.insert(w.bytes.end(), name, name + sizeof(name));
    w.close(hdlr);

    const size_t minf = w.open("minf");
    const size_t vmhd = w.openFull("vmhd", 0, 1);
    w.zeros(8);
    w.close(vmhd);
    const size_t dinf = w.open("dinf");
    const size_t dref = w.openFull("dref", 0, 0);
    w.u32(1);
    const size_t url = w.openFull("url ", 0, 1);
    w.close(url);
    w.close(dref);
    w.close(dinf);

    const size_t stbl = w.open("stbl");
    const size_t stsd = w.openFull("stsd", 0, 0);
    w.u32(1);
    const size_t avc1 = w.open("avc1");
    w.zeros(6);
    w.u16(1);
    w.zeros(16);
    w.u16(uint32_t(s.width));
    w.u16(uint32_t(s.height));
    w.u32(0x00480000);
    w.u32(0x00480000);
    w.u32(0);
    w.u16(1);
    w.zeros(32);
    w.u16(0x0018);
    w.u16(0xFFFF);
    const size_t avcC = w.open("avcC");
    w.u8(1);
    w.u8(m_sps[1]);
    w.u8(m_sps[2]);
    w.u8(m_sps[3]);
    w.u8(0xFF);  // 4-byte NAL lengths
    w.u8(0xE1);  // one SPS
    w.u16(uint32_t(m_sps.size()));
    w.raw(m_sps);
    w.u8(1);
    w.u16(uint32_t(m_pps.size()));
    w.raw(m_pps);
    w.close(avcC);
    w.close(avc1);
    w.close(stsd);

    const size_t stts = w.openFull("stts", 0, 0);
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t d : durations) {
        if (!runs.empty() && runs.back().second == d)
            ++runs.back().first;
        else
            runs.emplace_back(1, d);
    }
    w.u32(uint32_t(runs.size()));
    for (const auto& r : runs) {
        w.u32(r.first);
        w.u32(r.second);
    }
    w.close(stts);
    const size_t stss = w.openFull("stss", 0, 0);
    uint32_t keys = 0;
    for (const Sample& smp : m_samples)
        keys += smp.key ? 1 : 0;
    w.u32(keys);
    for (size_t i = 0; i < n; ++i)
        if (m_samples[i].key) w.u32(uint32_t(i + 1));
    w.close(stss);
    // The pictures lie back to back in the movie data: one chunk holds them all.
    const size_t stsc = w.openFull("stsc", 0, 0);
    w.u32(n > 0 ? 1 : 0);
    if (n > 0) {
        w.u32(1);
        w.u32(uint32_t(n));
        w.u32(1);
    }
    w.close(stsc);
    const size_t stsz = w.openFull("stsz", 0, 0);
    w.u32(0);
    w.u32(uint32_t(n));
    for (const Sample& smp : m_samples)
        w.u32(smp.size);
    w.close(stsz);
    const size_t stco = w.openFull("stco", 0, 0);
    w.u32(n > 0 ? 1 : 0);
    if (n > 0) w.u32(uint32_t(m_samples[0].offset));
    w.close(stco);
    w.close(stbl);
    w.close(minf);
    w.close(mdia);
    w.close(trak);
    w.close(moov);

    const uint64_t mdatSize = m_fileSize - m_mdatOffset;
    uint8_t size[4] = {uint8_t(mdatSize >> 24), uint8_t(mdatSize >> 16), uint8_t(mdatSize >> 8), uint8_t(mdatSize)};
    if (::pwrite(m_fd, size, 4, off_t(m_mdatOffset)) != 4) {
        FailLocked("cannot finish the movie data");
        return false;
    }
    return WriteLocked(w.bytes.data(), w.bytes.size());
}

void MovieWriter::finishWriting(std::function<void()> handler) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_status == Status::Unknown) return;
        if (m_status == Status::Writing) {
            m_inputFinished = true;
            if (FlushEncoderLocked() && WriteIndexLocked()) m_status = Status::Completed;
            if (m_status == Status::Writing) FailLocked("finishing failed");
        }
        if (m_encoder != nullptr) {
            x264_encoder_close(m_encoder);
            m_encoder = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (handler) zmplatform::DispatchQueue::global().async(std::move(handler));
}

}  // namespace zmmedia
