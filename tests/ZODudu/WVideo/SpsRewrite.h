// Rewrites the picture size an H.264 stream's sequence parameter set declares, leaving every other
// field as the encoder wrote it: the frames of an honest encoder, with a set that asks a decoder
// for another size (a hostile sender's stream). For tests and benchmarks; no test framework here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace spsrewrite {

using Bytes = std::vector<uint8_t>;

class BitIn {
public:
    explicit BitIn(const Bytes& b) : m_b(b) {}
    uint32_t Bit() {
        if (m_pos >= m_b.size() * 8) return 0;
        const uint32_t v = (m_b[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return v;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        while (n-- > 0) v = v << 1 | Bit();
        return v;
    }
    uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0 && zeros < 32) ++zeros;
        return (zeros >= 32 ? 0 : (uint32_t(1) << zeros) - 1) + Bits(zeros);
    }
    size_t Pos() const { return m_pos; }
    size_t Size() const { return m_b.size() * 8; }

private:
    const Bytes& m_b;
    size_t m_pos = 0;
};

class BitOut {
public:
    void Bit(uint32_t v) {
        if (m_n % 8 == 0) m_b.push_back(0);
        if (v & 1) m_b.back() |= uint8_t(0x80 >> (m_n % 8));
        ++m_n;
    }
    void Bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit(v >> i);
    }
    void Ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        for (int i = 0; i < len; ++i) Bit(0);
        for (int i = len; i >= 0; --i) Bit(uint32_t(x >> i));
    }
    Bytes Take() { return m_b; }

private:
    Bytes m_b;
    size_t m_n = 0;
};

inline bool HighProfile(uint32_t p) {
    return p == 100 || p == 110 || p == 122 || p == 244 || p == 44 || p == 83 || p == 86 || p == 118 || p == 128 ||
           p == 138 || p == 139 || p == 134 || p == 135;
}

// Emulation-prevention bytes out of (and back into) a NAL unit's payload.
inline Bytes ToRbsp(const uint8_t* p, size_t n) {
    Bytes out;
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(p[i]);
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}
inline Bytes ToEbsp(const Bytes& rbsp) {
    Bytes out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The set's payload (after its header byte, emulation prevention removed) with the picture made
// width x height (multiples of 16), cropped on the right and bottom to shownWidth x shownHeight
// (even; 0 for no cropping); empty when the set uses a scaling matrix.
inline Bytes ResizedSps(const Bytes& rbsp, uint32_t width, uint32_t height, uint32_t shownWidth = 0,
                        uint32_t shownHeight = 0) {
    BitIn in(rbsp);
    BitOut out;
    auto copy = [&](int n) { out.Bits(in.Bits(n), n); };
    auto copyUe = [&] { out.Ue(in.Ue()); };
    const uint32_t profile = in.Bits(8);
    out.Bits(profile, 8);
    copy(16);  // constraint flags, level
    copyUe();  // id
    if (HighProfile(profile)) {
        const uint32_t chroma = in.Ue();
        out.Ue(chroma);
        if (chroma == 3) copy(1);
        copyUe();
        copyUe();
        copy(1);
        const uint32_t matrix = in.Bit();
        if (matrix) return {};
        out.Bit(0);
    }
    copyUe();  // log2_max_frame_num_minus4
    const uint32_t poc = in.Ue();
    out.Ue(poc);
    if (poc == 0) copyUe();
    if (poc == 1) return {};
    copyUe();  // max_num_ref_frames
    copy(1);
    in.Ue();
    in.Ue();
    out.Ue(width / 16 - 1);
    out.Ue(height / 16 - 1);
    const uint32_t frameOnly = in.Bit();
    out.Bit(frameOnly);
    if (!frameOnly) copy(1);
    copy(1);  // direct_8x8_inference_flag
    if (in.Bit()) {
        for (int i = 0; i < 4; ++i) in.Ue();
    }
    if (shownWidth == 0 || shownHeight == 0) {
        out.Bit(0);  // no cropping
    } else {
        // 4:2:0 frames crop in units of 2 samples (fields: 2 columns, 4 rows).
        out.Bit(1);
        out.Ue(0);
        out.Ue((width - shownWidth) / 2);
        out.Ue(0);
        out.Ue((height - shownHeight) / (frameOnly ? 2 : 4));
    }
    // The rest (VUI) up to and with the stop bit, then alignment.
    size_t last = in.Size();
    while (last > in.Pos() && ((rbsp[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1) == 0) --last;
    while (in.Pos() < last) out.Bit(in.Bit());
    Bytes b = out.Take();
    return b;
}

// Annex B data with its first H.264 sequence parameter set declaring width x height (cropped to
// shownWidth x shownHeight when given); with second, the set is kept and the rewritten one
// follows it (a later set of the same id replaces the earlier one in a decoder). The data
// unchanged when it holds none.
inline Bytes WithSpsSize(const Bytes& annexB, uint32_t width, uint32_t height, uint32_t shownWidth = 0,
                         uint32_t shownHeight = 0, bool second = false, uint8_t nalType = 7) {
    const size_t n = annexB.size();
    for (size_t i = 0; i + 3 < n; ++i) {
        if (!(annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1)) continue;
        const size_t start = i + 3;
        if ((annexB[start] & 0x1F) != nalType) continue;
        size_t end = start + 1;
        while (end + 2 < n && !(annexB[end] == 0 && annexB[end + 1] == 0 && annexB[end + 2] <= 1)) ++end;
        if (end + 2 >= n) end = n;
        const Bytes rbsp = ToRbsp(annexB.data() + start + 1, end - start - 1);
        const Bytes resized = ResizedSps(rbsp, width, height, shownWidth, shownHeight);
        if (resized.empty()) return annexB;
        Bytes out(annexB.begin(), annexB.begin() + long(second ? end : start + 1));
        if (second) out.insert(out.end(), annexB.begin() + long(i), annexB.begin() + long(start) + 1);
        const Bytes ebsp = ToEbsp(resized);
        out.insert(out.end(), ebsp.begin(), ebsp.end());
        out.insert(out.end(), annexB.begin() + long(end), annexB.end());
        return out;
    }
    return annexB;
}

// A version-1 video frame (8-byte header, no extension) with its payload's set rewritten.
inline Bytes FrameWithSpsSize(const Bytes& frame, uint32_t width, uint32_t height, uint32_t shownWidth = 0,
                              uint32_t shownHeight = 0, bool second = false, uint8_t nalType = 7) {
    if (frame.size() < 8) return frame;
    Bytes payload(frame.begin() + 8, frame.end());
    Bytes out(frame.begin(), frame.begin() + 8);
    const Bytes rewritten = WithSpsSize(payload, width, height, shownWidth, shownHeight, second, nalType);
    out.insert(out.end(), rewritten.begin(), rewritten.end());
    return out;
}

// What decoding such a stream costs: the process's resident and peak resident memory (kB); the
// peak restarts from the resident size when resetPeak asks. False where the kernel does not tell
// (both 0) or, asked to, could not restart the peak (which then still counts what came before).
inline bool ResidentKb(bool resetPeak, long* rss, long* peak) {
    bool reset = !resetPeak;
    if (resetPeak) {
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            reset = std::fputs("5", f) >= 0;
            reset = std::fclose(f) == 0 && reset;
        }
    }
    *rss = *peak = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return false;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::sscanf(line, "VmRSS: %ld", rss);
        std::sscanf(line, "VmHWM: %ld", peak);
    }
    std::fclose(f);
    return reset && *rss > 0 && *peak > 0;
}

// The most a refused stream may add to the resident size (kB). ThreadSanitizer keeps shadow
// memory beside every byte a decoder touches, and that counts in the resident size too, so its
// builds allow four times as much; an allocation for the stream's own picture (gigabytes) still
// shows.
#if defined(__SANITIZE_THREAD__)
constexpr long kRefusedStreamMaxKb = 4 * 64 * 1024;
#else
constexpr long kRefusedStreamMaxKb = 64 * 1024;
#endif

}  // namespace spsrewrite
