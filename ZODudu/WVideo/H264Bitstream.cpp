#include "ZODudu/WVideo/H264Bitstream.h"

#include <cstring>

namespace {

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
