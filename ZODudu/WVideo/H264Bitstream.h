// Just enough of an H.264 or H.265 Annex B stream (NAL units behind 3- or 4-byte start codes) to
// tell scalable-coding (SVC) units and their layer ids, whether a coded frame starts with a key
// picture, and the picture size a sequence parameter set declares. Free functions on the caller's
// buffer; no state; nothing is read outside [data, data + length). The parameter-set readers take
// the emulation-prevention bytes out of the set they read; the NAL header readers need not.
#pragma once

#include <cstdint>

// A bit reader over [p, p_end): most significant bit first; missing bits past the end read as 0.
struct Tag_bs_t {
    unsigned char* p_start;
    unsigned char* p;
    unsigned char* p_end;
    int i_left;  // bits left in the current byte (8 for a fresh byte)
};

// The SVC extension of a NAL unit header (H.264 Annex G), in its order.
struct nalunitheadersvcext_tag {
    uint32_t idr_flag;
    uint32_t priority_id;
    uint32_t no_inter_layer_pred_flag;
    uint32_t dependency_id;
    uint32_t quality_id;
    uint32_t temporal_id;
    uint32_t use_ref_base_pic_flag;
    uint32_t discardable_flag;
    uint32_t output_flag;
    uint32_t reserved_three_2bits;
};

// One NAL unit header. Callers zero it first; fields not read stay 0.
struct NalInfo {
    uint32_t forbidden_zero_bit;
    uint32_t nal_ref_idc;
    uint32_t nal_unit_type;
    uint32_t svc_extension_flag;
    nalunitheadersvcext_tag svc;
};

// NAL unit types of scalable coding: the prefix unit and the coded slice extension.
constexpr uint32_t kNalSvcPrefix = 14;
constexpr uint32_t kNalSvcSlice = 20;

// The next n bits (n below 1 reads nothing and gives 0). A read of more than 32 bits advances over
// all of them; only its last 32 bits are returned.
uint32_t bs_read(Tag_bs_t* s, int n);
// One unsigned Exp-Golomb code: n leading zero bits (missing bits count as zeros; at most 32 are
// counted), then 2^n - 1 plus the next n bits.
uint32_t bs_read_ue(Tag_bs_t* s);
void nal_unit_header_svc_extension(nalunitheadersvcext_tag* ext, Tag_bs_t* s);

// Reads the header of the NAL unit that data starts with (after its start code); for types 14 and
// 20 the SVC extension flag and, when set, the extension. 0, or -1 when info or data is null, the
// length is not positive, there is no start code, or the unit ends before the header it must
// read (the header byte, the SVC flag, or the three bytes of a flagged extension).
int read_nal_unit(NalInfo* info, unsigned char* data, int length);

// The dependency, temporal and quality ids of the first NAL unit (each output only when not null;
// 0 for a unit without SVC extension). 0, or -1 when read_nal_unit fails (nothing written then).
int get_svc_id(unsigned char* data, int length, int* dependencyId, int* temporalId, int* qualityId);
// The id of the first NAL unit, or 0 when it cannot be read or is not an SVC unit.
int get_dependency_id(unsigned char* data, int length);
int get_temporal_id(unsigned char* data, int length);
// 1 when data starts with a start code and its first NAL unit is of type 14 or 20, else 0.
int be_svc_frame(unsigned char* data, int length);

// 1 when, walking the NAL units from the start, an IDR slice (type 5) comes before any non-IDR
// slice (type 1); 0 when a non-IDR slice comes first, the buffer ends, or data is null.
int h264_search_idr(unsigned char* data, int length);
// 1 when, walking the NAL units, an IRAP picture (types 16 to 23) comes before any other slice
// (types 0 to 9); 0 otherwise.
int h265_search_irap(unsigned char* data, int length);

// The picture size the first H.264 (type 7) or H.265 (type 33) sequence parameter set declares,
// after its cropping or conformance window: 1 with *width and *height written, else 0 with both
// untouched (null pointers, a length that is not positive, no parameter set, a parameter set the
// reader refuses: a size of 0 or above 2^32 - 1, a window not smaller than the picture, an H.264
// picture-order cycle longer than 255, H.265 values above their limits). A set cut short reads
// zeros past its end (the buffer's end or the next start code). The H.264 reader logs "H.264 SPS:
// cropping l t r b" to the video module's log when the set has a cropping window.
int h264_read_video_size(unsigned char* data, int length, unsigned int* width, unsigned int* height);
int h265_read_video_size(unsigned char* data, int length, unsigned int* width, unsigned int* height);

// The largest picture the highest levels of H.264 and H.265 (6.2) allow: 35,651,584 luma samples
// (139,264 macroblocks), no side above 16,888.
constexpr uint64_t kSpsMaxSamples = 35651584;
constexpr uint32_t kSpsMaxSide = 16888;

// What a sequence parameter set declares: the coded picture and the part of it shown (after the
// cropping or conformance window).
struct SpsPictureSize {
    unsigned int codedWidth;
    unsigned int codedHeight;
    unsigned int width;
    unsigned int height;
};
// The first H.264 (h265 false: a sequence parameter set or the subset set of a scalable layer,
// type 15) or H.265 sequence parameter set of an Annex B buffer, read as the
// readers above read it (without logging): 1 with *size written; 0 when the buffer holds none (or
// an argument is null or the length not positive); -1 for a set that declares no usable picture:
// one the readers refuse, or one whose coded picture is past the codecs' limits above. Unless it
// returns 0, *consumed (when not null) is the offset just past the set's first byte: the next set,
// if any, is read from data + *consumed.
int read_sps_picture_size(bool h265, unsigned char* data, int length, SpsPictureSize* size,
                          int* consumed = nullptr);
