#include "ZODudu/WVideo/H264Bitstream.h"

#include <cstring>
#include <vector>

#include "ZODudu/WVideo/WVideo.h"

namespace {

constexpr const char* kBitstreamSource = "ZODudu/WVideo/H264Bitstream";

// Length of the start code data begins with (3 or 4), or 0 when there is none.
int StartCodeLength(const unsigned char* data, int length) {
    if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return 3;
    if (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) return 4;
    return 0;
}

}  // namespace

uint32_t bs_read(Tag_bs_t* s, int n) {
    uint32_t value = 0;
    while (n > 0) {
        uint32_t bit = 0;
        if (s->p < s->p_end) {
            bit = (*s->p >> (s->i_left - 1)) & 1;
            if (--s->i_left == 0) {
                ++s->p;
                s->i_left = 8;
            }
        }
        value = (value << 1) | bit;
        --n;
    }
    return value;
}

void nal_unit_header_svc_extension(nalunitheadersvcext_tag* ext, Tag_bs_t* s) {
    ext->idr_flag = bs_read(s, 1);
    ext->priority_id = bs_read(s, 6);
    ext->no_inter_layer_pred_flag = bs_read(s, 1);
    ext->dependency_id = bs_read(s, 3);
    ext->quality_id = bs_read(s, 4);
    ext->temporal_id = bs_read(s, 3);
    ext->use_ref_base_pic_flag = bs_read(s, 1);
    ext->discardable_flag = bs_read(s, 1);
    ext->output_flag = bs_read(s, 1);
    ext->reserved_three_2bits = bs_read(s, 2);
}

int read_nal_unit(NalInfo* info, unsigned char* data, int length) {
    if (info == nullptr || data == nullptr || length <= 0) return -1;
    const int sc = StartCodeLength(data, length);
    if (sc == 0) return -1;
    // The reader covers what follows the start code, never more than the caller's buffer.
    const int left = length - sc;
    if (left < 1) return -1;
    Tag_bs_t s{data + sc, data + sc, data + length, 8};
    info->forbidden_zero_bit = bs_read(&s, 1);
    info->nal_ref_idc = bs_read(&s, 2);
    info->nal_unit_type = bs_read(&s, 5);
    if (info->nal_unit_type != kNalSvcPrefix && info->nal_unit_type != kNalSvcSlice) {
        info->svc_extension_flag = 0;
        return 0;
    }
    // The flag and the 23 bits of the extension take the three bytes after the header byte.
    if (left < 2) return -1;
    info->svc_extension_flag = bs_read(&s, 1);
    if (info->svc_extension_flag) {
        if (left < 4) return -1;
        nal_unit_header_svc_extension(&info->svc, &s);
    }
    return 0;
}

int get_svc_id(unsigned char* data, int length, int* dependencyId, int* temporalId, int* qualityId) {
    NalInfo info;
    std::memset(&info, 0, sizeof info);
    if (read_nal_unit(&info, data, length) != 0) return -1;
    const bool svc = info.svc_extension_flag != 0;
    if (dependencyId) *dependencyId = svc ? int(info.svc.dependency_id) : 0;
    if (temporalId) *temporalId = svc ? int(info.svc.temporal_id) : 0;
    if (qualityId) *qualityId = svc ? int(info.svc.quality_id) : 0;
    return 0;
}

int get_dependency_id(unsigned char* data, int length) {
    int d = 0;
    return get_svc_id(data, length, &d, nullptr, nullptr) == 0 ? d : 0;
}

int get_temporal_id(unsigned char* data, int length) {
    int t = 0;
    return get_svc_id(data, length, nullptr, &t, nullptr) == 0 ? t : 0;
}

int be_svc_frame(unsigned char* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    const int sc = StartCodeLength(data, length);
    if (sc == 0 || length <= sc) return 0;
    const uint32_t type = data[sc] & 0x1F;
    return type == kNalSvcPrefix || type == kNalSvcSlice ? 1 : 0;
}

uint32_t bs_read_ue(Tag_bs_t* s) {
    int zeros = 0;
    while (zeros < 32 && bs_read(s, 1) == 0) ++zeros;
    if (zeros == 0) return 0;
    return uint32_t((uint64_t(1) << zeros) - 1 + bs_read(s, zeros));
}

namespace {

// The first byte of the NAL unit after the first start code at or after p whose unit has at least
// one byte before end (a 4-byte start code is found by its last three bytes), or end.
unsigned char* NextNalUnit(unsigned char* p, unsigned char* end) {
    for (; end - p > 3; ++p)
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) return p + 3;
    return end;
}

// The first NAL unit whose header byte, masked, equals want; null when there is none.
unsigned char* FindNalUnit(unsigned char* data, int length, uint8_t mask, uint8_t want, uint8_t orWant) {
    unsigned char* const end = data + length;
    for (unsigned char* p = NextNalUnit(data, end); p < end; p = NextNalUnit(p, end))
        if ((*p & mask) == want || (*p & mask) == orWant) return p;
    return nullptr;
}
unsigned char* FindNalUnit(unsigned char* data, int length, uint8_t mask, uint8_t want) {
    return FindNalUnit(data, length, mask, want, want);
}

// H.264 NAL unit types of the sequence parameter set and of the subset set of scalable layers,
// which begins with the same syntax.
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalSubsetSps = 15;

// The bytes of the NAL unit from p to its end (the next 00 00 00 or 00 00 01, or end), with the
// emulation-prevention bytes (the 03 of 00 00 03) taken out: the syntax the readers walk.
std::vector<unsigned char> UnitPayload(const unsigned char* p, const unsigned char* end) {
    std::vector<unsigned char> out;
    out.reserve(size_t(end - p));
    int zeros = 0;
    for (; p < end; ++p) {
        if (zeros >= 2 && *p <= 1) break;
        if (zeros >= 2 && *p == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(*p);
        zeros = *p == 0 ? zeros + 1 : 0;
    }
    return out;
}

int64_t ReadSe(Tag_bs_t* s) {
    const uint32_t k = bs_read_ue(s);
    return (k & 1) ? int64_t(k / 2) + 1 : -int64_t(k / 2);
}

void SkipScalingList(Tag_bs_t* s, int size) {
    int64_t last = 8;
    for (int j = 0; j < size; ++j) {
        const int64_t next = ((last + ReadSe(s)) % 256 + 256) % 256;
        if (next == 0) break;
        last = next;
    }
}

bool IsHighProfile(uint32_t profile) {
    switch (profile) {
    case 44: case 83: case 86: case 100: case 110: case 118: case 122: case 128: case 138: case 144: case 244:
        return true;
    default:
        return false;
    }
}

// Writes the size left of a w x h picture once cropW columns and cropH rows are cropped off, when
// it is a size: both sides above 0 and within 32 bits. 1 when written, else 0.
int WindowedSize(uint64_t w, uint64_t h, uint64_t cropW, uint64_t cropH, SpsPictureSize* size) {
    if (cropW >= w || cropH >= h || w - cropW > UINT32_MAX || h - cropH > UINT32_MAX) return 0;
    size->codedWidth = unsigned(w > UINT32_MAX ? UINT32_MAX : w);
    size->codedHeight = unsigned(h > UINT32_MAX ? UINT32_MAX : h);
    size->width = unsigned(w - cropW);
    size->height = unsigned(h - cropH);
    return 1;
}

// Luma samples a cropping or conformance window offset counts, across and down, for a
// chroma_format_idc: one chroma sample, or one luma sample without chroma. (Colour planes coded
// apart count as 4:4:4 would: one sample either way.)
uint64_t WindowUnitX(uint32_t chroma) { return chroma == 1 || chroma == 2 ? 2 : 1; }
uint64_t WindowUnitY(uint32_t chroma) { return chroma == 1 ? 2 : 1; }

constexpr uint32_t kMaxPocCycle = 255;

}  // namespace

int h264_search_idr(unsigned char* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    unsigned char* const end = data + length;
    for (unsigned char* p = NextNalUnit(data, end); p < end; p = NextNalUnit(p, end)) {
        const int type = *p & 0x1F;
        if (type == 5) return 1;
        if (type == 1) return 0;
    }
    return 0;
}

int h265_search_irap(unsigned char* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    unsigned char* const end = data + length;
    for (unsigned char* p = NextNalUnit(data, end); p < end; p = NextNalUnit(p, end)) {
        if ((*p & 0x70) == 0x20) return 1;   // types 16 to 23
        if ((*p & 0x7C) <= 19) return 0;     // types 0 to 9
    }
    return 0;
}

namespace {

// The H.264 reader: -1 when data holds no SPS, else 1 with *size written or 0 for a set it
// refuses. logCropping logs a cropping window.
int ReadAvcSps(unsigned char* data, int length, SpsPictureSize* size, bool logCropping, bool subsetToo = false) {
    unsigned char* const sps = FindNalUnit(data, length, 0x1F, kNalSps, subsetToo ? kNalSubsetSps : kNalSps);
    if (sps == nullptr) return -1;
    std::vector<unsigned char> body = UnitPayload(sps + 1, data + length);
    Tag_bs_t s{body.data(), body.data(), body.data() + body.size(), 8};

    const uint32_t profile = bs_read(&s, 8);
    bs_read(&s, 8);  // constraint flags, reserved bits
    bs_read(&s, 8);  // level_idc
    bs_read_ue(&s);  // seq_parameter_set_id
    uint32_t chroma = 1;  // 4:2:0 unless the set says otherwise
    if (IsHighProfile(profile)) {
        chroma = bs_read_ue(&s);
        if (chroma == 3) bs_read(&s, 1);  // separate_colour_plane_flag
        bs_read_ue(&s);                   // bit_depth_luma_minus8
        bs_read_ue(&s);                   // bit_depth_chroma_minus8
        bs_read(&s, 1);                   // qpprime_y_zero_transform_bypass_flag
        if (bs_read(&s, 1)) {             // seq_scaling_matrix_present_flag
            const int lists = chroma != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i)
                if (bs_read(&s, 1)) SkipScalingList(&s, i < 6 ? 16 : 64);
        }
    }
    bs_read_ue(&s);  // log2_max_frame_num_minus4
    const uint32_t pocType = bs_read_ue(&s);
    if (pocType == 0) {
        bs_read_ue(&s);  // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        bs_read(&s, 1);  // delta_pic_order_always_zero_flag
        bs_read_ue(&s);  // offset_for_non_ref_pic
        bs_read_ue(&s);  // offset_for_top_to_bottom_field
        // The standard allows at most 255 entries; a larger count is no parameter set (and would
        // have the reader walk billions of missing bits).
        const uint32_t cycle = bs_read_ue(&s);
        if (cycle > kMaxPocCycle) return 0;
        for (uint32_t i = 0; i < cycle; ++i) bs_read_ue(&s);
    }
    bs_read_ue(&s);  // max_num_ref_frames
    bs_read(&s, 1);  // gaps_in_frame_num_value_allowed_flag
    const uint64_t widthMbs = uint64_t(bs_read_ue(&s)) + 1;
    const uint64_t heightMapUnits = uint64_t(bs_read_ue(&s)) + 1;
    const uint32_t frameMbsOnly = bs_read(&s, 1);
    if (!frameMbsOnly) bs_read(&s, 1);  // mb_adaptive_frame_field_flag
    // A map unit is a macroblock pair when fields may be coded.
    const uint64_t w = 16 * widthMbs;
    const uint64_t h = 16 * heightMapUnits * (frameMbsOnly ? 1 : 2);
    bs_read(&s, 1);  // direct_8x8_inference_flag
    if (!bs_read(&s, 1)) return WindowedSize(w, h, 0, 0, size);

    const uint32_t left = bs_read_ue(&s), right = bs_read_ue(&s);
    const uint32_t top = bs_read_ue(&s), bottom = bs_read_ue(&s);
    if (logCropping)
        WVIDEO_LOG(kBitstreamSource, "H.264 SPS: cropping %d %d %d %d\n", int(left), int(top), int(right),
                   int(bottom));
    // Rows count in field pairs when fields may be coded.
    return WindowedSize(w, h, WindowUnitX(chroma) * (uint64_t(left) + right),
                        WindowUnitY(chroma) * (frameMbsOnly ? 1 : 2) * (uint64_t(top) + bottom), size);
}

// The H.265 reader, as ReadAvcSps.
int ReadHevcSps(unsigned char* data, int length, SpsPictureSize* size) {
    unsigned char* const sps = FindNalUnit(data, length, 0x7E, 0x42);
    if (sps == nullptr) return -1;
    unsigned char* const end = data + length;
    std::vector<unsigned char> body = UnitPayload(end - sps > 2 ? sps + 2 : end, end);  // after the 2-byte header
    Tag_bs_t s{body.data(), body.data(), body.data() + body.size(), 8};

    bs_read(&s, 4);  // sps_video_parameter_set_id
    const uint32_t maxSubLayersMinus1 = bs_read(&s, 3);
    if (maxSubLayersMinus1 > 6) return 0;
    bs_read(&s, 1);  // sps_temporal_id_nesting_flag

    // profile_tier_level
    bs_read(&s, 2 + 1 + 5);  // general profile space, tier flag, profile idc
    bs_read(&s, 32);         // compatibility flags
    bs_read(&s, 4);          // progressive, interlaced, non-packed, frame-only source flags
    bs_read(&s, 44);         // reserved
    bs_read(&s, 8);          // general_level_idc
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = bs_read(&s, 1) != 0;
        levelPresent[i] = bs_read(&s, 1) != 0;
    }
    if (maxSubLayersMinus1 > 0)
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) bs_read(&s, 2);
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i]) bs_read(&s, 88);
        if (levelPresent[i]) bs_read(&s, 8);
    }

    if (bs_read_ue(&s) > 15) return 0;  // sps_seq_parameter_set_id
    const uint32_t chroma = bs_read_ue(&s);
    if (chroma >= 4) return 0;
    if (chroma == 3) bs_read(&s, 1);  // separate_colour_plane_flag
    const uint64_t w = bs_read_ue(&s);
    const uint64_t h = bs_read_ue(&s);
    if (!bs_read(&s, 1)) return WindowedSize(w, h, 0, 0, size);  // conformance_window_flag

    const uint64_t left = bs_read_ue(&s), right = bs_read_ue(&s);
    const uint64_t top = bs_read_ue(&s), bottom = bs_read_ue(&s);
    return WindowedSize(w, h, WindowUnitX(chroma) * (left + right), WindowUnitY(chroma) * (top + bottom), size);
}

int ShownSize(int read, const SpsPictureSize& size, unsigned int* width, unsigned int* height) {
    if (read != 1) return 0;
    *width = size.width;
    *height = size.height;
    return 1;
}

}  // namespace

int h264_read_video_size(unsigned char* data, int length, unsigned int* width, unsigned int* height) {
    if (data == nullptr || length <= 0 || width == nullptr || height == nullptr) return 0;
    SpsPictureSize size{};
    return ShownSize(ReadAvcSps(data, length, &size, true), size, width, height);
}

int h265_read_video_size(unsigned char* data, int length, unsigned int* width, unsigned int* height) {
    if (data == nullptr || length <= 0 || width == nullptr || height == nullptr) return 0;
    SpsPictureSize size{};
    return ShownSize(ReadHevcSps(data, length, &size), size, width, height);
}

int read_sps_picture_size(bool h265, unsigned char* data, int length, SpsPictureSize* size, int* consumed) {
    if (data == nullptr || length <= 0 || size == nullptr) return 0;
    unsigned char* const sps =
        h265 ? FindNalUnit(data, length, 0x7E, 0x42) : FindNalUnit(data, length, 0x1F, kNalSps, kNalSubsetSps);
    if (sps == nullptr) return 0;
    if (consumed != nullptr) *consumed = int(sps - data) + 1;
    SpsPictureSize read{};
    const int r = h265 ? ReadHevcSps(data, length, &read) : ReadAvcSps(data, length, &read, false, true);
    if (r < 0) return 0;
    if (r == 0 || read.codedWidth > kSpsMaxSide || read.codedHeight > kSpsMaxSide ||
        uint64_t(read.codedWidth) * read.codedHeight > kSpsMaxSamples)
        return -1;
    *size = read;
    return 1;
}
