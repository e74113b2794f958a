// Parameter sets, slices and movie boxes written bit by bit for the H.264 reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h264test {

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    void bit(uint32_t b) {
        cur = uint8_t(cur << 1 | (b & 1));
        if (++n == 8) {
            out.push_back(cur);
            cur = 0;
            n = 0;
        }
    }
    void bits(uint32_t v, int count) {
        for (int i = count - 1; i >= 0; --i)
            bit(v >> i & 1);
    }
    void ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        bits(0, len);
        bits(uint32_t(x), len + 1);
    }
    void se(int32_t v) { ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v))); }
    // Stop bit and padding; emulation prevention inserted.
    Bytes finish() {
        bit(1);
        while (n != 0)
            bit(0);
        Bytes escaped;
        int zeros = 0;
        for (uint8_t b : out) {
            if (zeros >= 2 && b <= 3) {
                escaped.push_back(3);
                zeros = 0;
            }
            escaped.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return escaped;
    }

private:
    Bytes out;
    uint8_t cur = 0;
    int n = 0;
};

struct SpsOptions {
    int profile = 100;
    int widthMbs = 120;   // luma columns / 16
    int heightMapUnits = 68;
    bool frameOnly = true;
    int pocType = 0;
    int log2MaxFrameNumMinus4 = 0;
    int log2MaxPocLsbMinus4 = 0;
    bool scalingMatrix = false;
};

inline Bytes Sps(const SpsOptions& o) {
    BitWriter w;
    w.bits(0x67, 8);
    w.bits(uint32_t(o.profile), 8);
    w.bits(0, 8);
    w.bits(40, 8);
    w.ue(0);
    if (o.profile == 100) {
        w.ue(1);  // 4:2:0
        w.ue(0);
        w.ue(0);
        w.bit(0);
        w.bit(o.scalingMatrix ? 1 : 0);
        if (o.scalingMatrix) {
            for (int i = 0; i < 8; ++i) {
                w.bit(1);
                const int size = i < 6 ? 16 : 64;
                for (int j = 0; j < size; ++j)
                    w.se(j == 0 ? 3 : 1);  // never reaches next = 0
            }
        }
    }
    w.ue(uint32_t(o.log2MaxFrameNumMinus4));
    w.ue(uint32_t(o.pocType));
    if (o.pocType == 0) w.ue(uint32_t(o.log2MaxPocLsbMinus4));
    if (o.pocType == 1) {
        w.bit(0);
        w.se(0);
        w.se(0);
        w.ue(2);
        w.se(1);
        w.se(1);
    }
    w.ue(1);  // max_num_ref_frames
    w.bit(0);
    w.ue(uint32_t(o.widthMbs - 1));
    w.ue(uint32_t(o.heightMapUnits - 1));
    w.bit(o.frameOnly ? 1 : 0);
    if (!o.frameOnly) w.bit(0);
    w.bit(1);  // direct_8x8_inference
    w.bit(0);  // no cropping
    w.bit(0);  // no VUI
    return w.finish();
}

inline Bytes Pps(bool bottomFieldPocPresent) {
    BitWriter w;
    w.bits(0x68, 8);
    w.ue(0);
    w.ue(0);
    w.bit(1);  // CABAC
    w.bit(bottomFieldPocPresent ? 1 : 0);
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.bit(0);
    w.bits(0, 2);
    w.se(0);
    w.se(0);
    w.se(0);
    w.bit(1);
    w.bit(0);
    w.bit(0);
    return w.finish();
}

inline Bytes AvcC(const Bytes& sps, const Bytes& pps) {
    Bytes r = {1, sps.size() > 1 ? sps[1] : uint8_t(0), 0, 40, 0xFF, 0xE1};
    r.push_back(uint8_t(sps.size() >> 8));
    r.push_back(uint8_t(sps.size()));
    r.insert(r.end(), sps.begin(), sps.end());
    r.push_back(1);
    r.push_back(uint8_t(pps.size() >> 8));
    r.push_back(uint8_t(pps.size()));
    r.insert(r.end(), pps.begin(), pps.end());
    return r;
}

// A slice NAL unit of a frame-only stream with the given POC type 0 fields (frame_num of 4 bits).
inline Bytes Slice(int nalType, int refIdc, uint32_t firstMb, uint32_t pocLsb, int lsbBits, uint32_t frameNum = 0) {
    BitWriter w;
    w.bits(uint32_t(refIdc << 5 | nalType), 8);
    w.ue(firstMb);
    w.ue(nalType == 5 ? 7 : 5);  // I or P
    w.ue(0);
    w.bits(frameNum, 4);
    if (nalType == 5) w.ue(0);
    w.bits(pocLsb, lsbBits);
    w.bits(0x5A5A, 16);  // stands for the rest of the slice
    return w.finish();
}

inline Bytes Sei() { return {0x06, 0x05, 0x01, 0x00, 0x80}; }

// Movie boxes.
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline Bytes Box(const char* type, const Bytes& payload) {
    Bytes b;
    Put32(b, uint32_t(payload.size() + 8));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace h264test
