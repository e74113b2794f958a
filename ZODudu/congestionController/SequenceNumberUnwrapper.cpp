#include "ZODudu/congestionController/SequenceNumberUnwrapper.h"

namespace bitrate_controller {

bool IsNewerSequence(uint16_t b, uint16_t a) {
    const uint16_t d = uint16_t(b - a);
    return d != 0 && (d < 0x8000 || (d == 0x8000 && b > a));
}

int64_t SequenceNumberUnwrapper::Unwrap(uint16_t sequence) {
    if (!m_hasLast) {
        m_hasLast = true;
        m_last = m_firstOffset + sequence;
        return m_last;
    }
    const uint16_t last = uint16_t(m_last);
    const uint16_t back = uint16_t(last - sequence);
    if (IsNewerSequence(sequence, last) || m_last < back) {
        m_last += uint16_t(sequence - last);
    } else {
        m_last -= back;
    }
    return m_last;
}

}  // namespace bitrate_controller
