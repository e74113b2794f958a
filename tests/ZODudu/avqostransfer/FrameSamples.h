// Encoded video samples for the frame packer and unpacker tests: a VideoFrameHeaderV1, E extension
// bytes, then either one H.264 SVC slice NAL unit (with its dependency and temporal ids) or a plain
// IDR slice, then filler bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "ZODudu/WVideo/VideoFrameHeader.h"

namespace frametest {

struct SampleSpec {
    bool key = false;
    uint32_t frameId = 1;    // the header's time stamp
    unsigned ext = 0;        // extension bytes after the header
    bool svc = false;
    int dependencyId = 0;
    int temporalId = 0;
    unsigned widthDiv8 = 40, heightDiv8 = 30;
};

// The coded part of a sample: one NAL unit of 8 bytes for an SVC layer (start code, type 20,
// extension with the ids, one byte 'A' + dependency id), 6 bytes otherwise.
inline std::vector<uint8_t> CodedLayer(const SampleSpec& s) {
    if (!s.svc) return {0, 0, 1, 0x65, 0x88, 0x84};
    return {0, 0, 1, 0x74, 0x80, uint8_t((s.dependencyId & 7) << 4), uint8_t((s.temporalId & 7) << 5 | 0x07),
            uint8_t('A' + s.dependencyId)};
}

// A whole sample of the given total length (at least header, extension and coded layer); the
// filler bytes count up from the sample's position so that misplaced bytes show.
inline std::vector<uint8_t> MakeSample(const SampleSpec& s, size_t length = 0) {
    VideoFrameHeaderV1 h;
    h.SetCodecId(3);
    h.SetKeyFrame(s.key);
    h.SetMarker(true);
    h.SetWidthDiv8(s.widthDiv8);
    h.SetHeightDiv8(s.heightDiv8);
    h.SetTimeStamp(s.frameId);
    h.SetExtLength(s.ext);
    std::vector<uint8_t> out(8);
    h.Write(out.data());
    for (unsigned i = 0; i < s.ext; ++i) out.push_back(0xE0 + uint8_t(i));
    const std::vector<uint8_t> coded = CodedLayer(s);
    out.insert(out.end(), coded.begin(), coded.end());
    while (out.size() < length) out.push_back(uint8_t(out.size() * 7 + 3));
    return out;
}

}  // namespace frametest
