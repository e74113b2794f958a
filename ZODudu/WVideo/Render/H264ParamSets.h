// Just enough of an H.264 stream to order the pictures a movie file hands back: a bit reader over
// one NAL unit (emulation-prevention bytes removed), the avcC configuration record, the parts of
// the sequence parameter set, picture parameter set and slice header that the picture order
// count needs, and the picture order count of type 0. Everything reads memory the caller owns
// and copies nothing; reading past the end of a NAL unit gives zero bits, never a fault.
#pragma once

#include <cstddef>
#include <cstdint>

class NALUnit {
public:
    NALUnit() = default;
    NALUnit(const uint8_t* start, int length) : m_pStart(start), m_cBytes(start != nullptr && length > 0 ? length : 0) {}
    virtual ~NALUnit() = default;
    NALUnit(const NALUnit&) = default;
    NALUnit& operator=(const NALUnit&) = default;

    const uint8_t* Start() const { return m_pStart; }
    int Length() const { return m_cBytes; }
    // Header byte fields; 0 for an empty unit.
    int Type() const { return m_cBytes > 0 ? m_pStart[0] & 0x1F : 0; }
    int RefIdc() const { return m_cBytes > 0 ? m_pStart[0] & 0x60 : 0; }
    bool IsRefPic() const { return RefIdc() != 0; }

    void ResetBitstream();
    uint8_t GetBYTE();
    uint32_t GetBit();
    // n bits (at most 32) as a number, first bit most significant.
    uint32_t GetWord(int n);
    void Skip(int n);
    uint32_t GetUE();
    int32_t GetSE();
    // True when every bit has been read.
    bool NoMoreBits() const { return m_nBits == 0 && m_idx >= m_cBytes; }

private:
    const uint8_t* m_pStartCodeStart = nullptr;  // kept for layout; not used
    const uint8_t* m_pStart = nullptr;
    int m_cBytes = 0;
    int m_idx = 0;
    int m_nBits = 0;
    uint8_t m_byte = 0;
    int m_cZeros = 0;
};

// Walks one scaling list of 16 or 64 entries; only the bits it consumes matter.
void ScalingList(int size, NALUnit* nalu);

class SeqParamSet {
public:
    SeqParamSet() = default;
    // False for a unit that is not an SPS, a picture order count type above 2, fields outside
    // their ranges, or a picture wider or taller than 2000 luma samples.
    bool Parse(NALUnit* nalu);

    int FrameBits() const { return m_FrameBits; }
    int64_t EncodedWidth() const { return m_cx; }
    int64_t EncodedHeight() const { return m_cy; }
    bool FrameOnly() const { return m_bFrameOnly; }
    int Profile() const { return m_Profile; }
    int Level() const { return m_Level; }
    uint8_t Compatibility() const { return m_Compatibility; }
    int POCType() const { return m_pocType; }
    int POCLSBBits() const { return m_pocLSBBits; }
    const NALUnit& NALU() const { return m_nalu; }

private:
    NALUnit m_nalu;
    int m_FrameBits = 0;
    int64_t m_cx = 0, m_cy = 0;
    bool m_bFrameOnly = false;
    int m_Profile = 0, m_Level = 0;
    uint8_t m_Compatibility = 0;
    int m_pocType = 0, m_pocLSBBits = 0;
};

class SliceHeader {
public:
    // False for a unit that is not a slice (types 1, 2 and 5).
    bool Parse(NALUnit* nalu, SeqParamSet* sps, bool deltaPresent);

    int FrameNumber() const { return m_framenum; }
    bool FieldPic() const { return m_bField; }
    bool Bottom() const { return m_bBottom; }
    int DeltaPOCBottom() const { return m_deltaPOCBottom; }
    int POCLSB() const { return m_poc_lsb; }

private:
    int m_framenum = 0;
    bool m_bField = false, m_bBottom = false;
    int m_deltaPOCBottom = 0;
    int m_poc_lsb = 0;
};

// The avcC configuration record: NAL length size and the first SPS and PPS, as views of the
// record's bytes. A short or cut record leaves what it could not read empty.
class avcCHeader {
public:
    avcCHeader(const uint8_t* record, size_t length);
    virtual ~avcCHeader() = default;

    int64_t lengthSize() const { return m_lengthSize; }
    NALUnit* sps() { return &m_sps; }
    NALUnit* pps() { return &m_pps; }

private:
    int64_t m_lengthSize = 0;
    NALUnit m_sps;
    NALUnit m_pps;
};

// Picture order count, type 0; streams of types 1 and 2 give 0 for every slice.
class POCState {
public:
    POCState() = default;
    // False when the record's SPS does not parse (every POC then fails).
    bool SetHeader(avcCHeader* avc);
    // The slice's POC; false when the unit is not a slice or no header is set.
    bool GetPOC(NALUnit* nal, int* pPOC);
    int LastLSB() const { return m_lastlsb; }
    int FrameNum() const { return m_frameNum; }
    bool DeltaPresent() const { return m_deltaPresent; }
    const SeqParamSet& SPS() const { return m_sps; }

private:
    int m_prevLSB = 0;
    int m_prevMSB = 0;
    avcCHeader* m_avc = nullptr;
    SeqParamSet m_sps;
    bool m_deltaPresent = false;
    int m_frameNum = 0;
    int m_lastlsb = 0;
    bool m_ready = false;
};
