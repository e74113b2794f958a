// The window behind a coder's periodic log record ("audioenc", "audiodec"): the packets coded
// since the window opened, their summed levels and bytes. The first packet opens it; once a
// packet comes `windowMs` or more after the opening, the record is due and a new window opens.
// One owner, which serialises its calls.
#pragma once

#include <cstdint>

namespace audio_filter {

class CodecLogWindow {
public:
    struct Record {
        int64_t bitRate;        // summed bytes x 8 / elapsed ms
        int64_t averageLevel;   // summed levels / packets
    };

    // Counts one packet at `now`. True, with `record` filled and the window restarted at now,
    // when the record is due.
    bool Add(uint32_t now, uint32_t level, uint32_t bytes, uint32_t windowMs, Record* record) {
        if (!m_open) {
            m_open = true;
            Restart(now);
        }
        ++m_packets;
        m_levels += level;
        m_bytes += bytes;
        const uint32_t elapsed = now - m_start;
        if (elapsed < windowMs || elapsed == 0) return false;
        record->bitRate = int64_t(m_bytes * 8 / elapsed);
        record->averageLevel = int64_t(m_levels / m_packets);
        Restart(now);
        return true;
    }

private:
    void Restart(uint32_t now) {
        m_start = now;
        m_packets = 0;
        m_levels = 0;
        m_bytes = 0;
    }

    bool m_open = false;
    uint32_t m_start = 0;
    uint32_t m_packets = 0;
    uint64_t m_levels = 0;
    uint64_t m_bytes = 0;
};

}  // namespace audio_filter
