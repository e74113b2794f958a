#include "ZODudu/WVideo/Render/H264ParamSets.h"

namespace {
// frame_num and pic_order_cnt_lsb take 4 to 16 bits.
constexpr uint32_t kMaxLog2Minus4 = 12;
constexpr uint32_t kMaxPOCCycle = 255;
constexpr int64_t kMaxSide = 2000;
}  // namespace

void NALUnit::ResetBitstream() {
    m_idx = 0;
    m_nBits = 0;
    m_cZeros = 0;
}

uint8_t NALUnit::GetBYTE() {
    if (m_idx >= m_cBytes) return 0;
    const uint8_t b = m_pStart[m_idx++];
    if (b != 0) {
        m_cZeros = 0;
        return b;
    }
    ++m_cZeros;
    if (m_cZeros >= 2 && m_idx < m_cBytes && m_pStart[m_idx] == 0x03) {
        ++m_idx;  // emulation prevention
        m_cZeros = 0;
    }
    return b;
}

uint32_t NALUnit::GetBit() {
    if (m_nBits == 0) {
        m_byte = GetBYTE();
        m_nBits = 8;
    }
    --m_nBits;
    return (m_byte >> m_nBits) & 1u;
}

uint32_t NALUnit::GetWord(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n && i < 32; ++i)
        v = v << 1 | GetBit();
    return v;
}

void NALUnit::Skip(int n) {
    if (n <= 0) return;
    if (n <= m_nBits) {
        m_nBits -= n;
        return;
    }
    n -= m_nBits;
    m_nBits = 0;
    while (n >= 8) {
        GetBYTE();
        n -= 8;
    }
    if (n > 0) {
        m_byte = GetBYTE();
        m_nBits = 8 - n;
    }
}

uint32_t NALUnit::GetUE() {
    int zeros = 0;
    while (GetBit() == 0) {
        ++zeros;
        // Data ended, or a code longer than 32 bits (none of the fields read here has one).
        if (NoMoreBits() || zeros > 31) return 0;
    }
    if (zeros == 0) return 0;
    const uint32_t v = GetWord(zeros);
    return v + ((1u << zeros) - 1u);
}

int32_t NALUnit::GetSE() {
    const uint32_t k = GetUE();
    const int64_t magnitude = (int64_t(k) + 1) / 2;
    return int32_t(k & 1u ? magnitude : -magnitude);
}

void ScalingList(int size, NALUnit* nalu) {
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int64_t delta = nalu->GetSE();
            next = int((last + delta + 256) % 256 + 256) % 256;
        }
        if (next != 0) last = next;
    }
}

bool SeqParamSet::Parse(NALUnit* nalu) {
    if (nalu == nullptr || nalu->Type() != 7) return false;
    nalu->ResetBitstream();
    nalu->Skip(8);
    const int profile = int(nalu->GetWord(8));
    const uint8_t compatibility = uint8_t(nalu->GetWord(8));
    const int level = int(nalu->GetWord(8));
    nalu->GetUE();  // seq_parameter_set_id
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: {
        const uint32_t chroma = nalu->GetUE();
        if (chroma == 3) nalu->Skip(1);
        nalu->GetUE();
        nalu->GetUE();
        nalu->Skip(1);
        if (nalu->GetBit() != 0) {
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                if (nalu->GetBit() != 0) ScalingList(i < 6 ? 16 : 64, nalu);
            }
        }
        break;
    }
    default: break;
    }
    const uint32_t frameBits = nalu->GetUE();
    if (frameBits > kMaxLog2Minus4) return false;
    const uint32_t pocType = nalu->GetUE();
    int lsbBits = 0;
    if (pocType == 0) {
        const uint32_t v = nalu->GetUE();
        if (v > kMaxLog2Minus4) return false;
        lsbBits = int(v) + 4;
    } else if (pocType == 1) {
        nalu->Skip(1);
        nalu->GetUE();
        nalu->GetUE();
        const uint32_t cycle = nalu->GetUE();
        if (cycle > kMaxPOCCycle) return false;
        for (uint32_t i = 0; i < cycle; ++i)
            nalu->GetUE();
    } else if (pocType != 2) {
        return false;
    }
    nalu->GetUE();  // max_num_ref_frames
    nalu->Skip(1);
    const int64_t cx = (int64_t(nalu->GetUE()) + 1) * 16;
    int64_t cy = (int64_t(nalu->GetUE()) + 1) * 16;
    if (cx > kMaxSide || cy > kMaxSide) return false;
    const bool frameOnly = nalu->GetBit() != 0;
    if (!frameOnly) nalu->Skip(1);
    nalu->Skip(1);
    if (!frameOnly) cy *= 2;

    m_nalu = *nalu;
    m_nalu.ResetBitstream();
    m_FrameBits = int(frameBits) + 4;
    m_cx = cx;
    m_cy = cy;
    m_bFrameOnly = frameOnly;
    m_Profile = profile;
    m_Level = level;
    m_Compatibility = compatibility;
    m_pocType = int(pocType);
    m_pocLSBBits = lsbBits;
    return true;
}

bool SliceHeader::Parse(NALUnit* nalu, SeqParamSet* sps, bool deltaPresent) {
    if (nalu == nullptr || sps == nullptr) return false;
    const int type = nalu->Type();
    if (type != 1 && type != 2 && type != 5) return false;
    nalu->ResetBitstream();
    nalu->Skip(8);
    nalu->GetUE();  // first_mb_in_slice
    nalu->GetUE();  // slice_type
    nalu->GetUE();  // pic_parameter_set_id
    m_framenum = int(nalu->GetWord(sps->FrameBits()));
    m_bField = m_bBottom = false;
    if (!sps->FrameOnly()) {
        m_bField = nalu->GetBit() != 0;
        if (m_bField) m_bBottom = nalu->GetBit() != 0;
    }
    if (type == 5) nalu->GetUE();  // idr_pic_id
    m_deltaPOCBottom = 0;
    m_poc_lsb = 0;
    if (sps->POCType() == 0) {
        m_poc_lsb = int(nalu->GetWord(sps->POCLSBBits()));
        if (deltaPresent && !m_bField) m_deltaPOCBottom = nalu->GetSE();
    }
    return true;
}

avcCHeader::avcCHeader(const uint8_t* b, size_t length) {
    if (b == nullptr || length < 8) return;
    m_lengthSize = (b[4] & 3) + 1;
    const int spsCount = b[5] & 0x1F;
    size_t pos = 6;
    for (int i = 0; i < spsCount; ++i) {
        if (pos + 2 > length) return;
        const size_t len = size_t(b[pos]) << 8 | b[pos + 1];
        if (pos + 2 + len > length) return;
        if (i == 0) m_sps = NALUnit(b + pos + 2, int(len));
        pos += 2 + len;
    }
    if (length - pos >= 4 && b[pos] != 0) {
        const size_t len = size_t(b[pos + 1]) << 8 | b[pos + 2];
        // A PPS whose bytes run past the record is left out.
        if (len <= length - pos - 3) m_pps = NALUnit(b + pos + 3, int(len));
    }
}

bool POCState::SetHeader(avcCHeader* avc) {
    m_avc = avc;
    m_ready = false;
    m_deltaPresent = false;
    if (avc == nullptr || !m_sps.Parse(avc->sps())) return false;
    NALUnit* pps = avc->pps();
    pps->ResetBitstream();
    pps->Skip(8);
    pps->GetUE();
    pps->GetUE();
    pps->Skip(1);
    m_deltaPresent = pps->GetBit() != 0;
    m_ready = true;
    return true;
}

bool POCState::GetPOC(NALUnit* nal, int* pPOC) {
    if (!m_ready || nal == nullptr) return false;
    SliceHeader slice;
    if (!slice.Parse(nal, &m_sps, m_deltaPresent)) return false;
    m_frameNum = slice.FrameNumber();
    int prevLSB = m_prevLSB, prevMSB = m_prevMSB;
    if (nal->Type() == 5) prevLSB = prevMSB = 0;
    const int max = 1 << m_sps.POCLSBBits();
    const int lsb = slice.POCLSB();
    int msb = prevMSB;
    if (lsb < prevLSB && prevLSB - lsb >= max / 2)
        msb = prevMSB + max;
    else if (lsb > prevLSB && lsb - prevLSB > max / 2)
        msb = prevMSB - max;
    if (nal->IsRefPic()) {
        m_prevLSB = lsb;
        m_prevMSB = msb;
    }
    m_lastlsb = lsb;
    if (pPOC != nullptr) *pPOC = lsb + msb;
    return true;
}
