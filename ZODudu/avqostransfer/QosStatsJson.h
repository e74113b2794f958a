// The statistics line the QoS clients write to the QoS log every sixth state report: one JSON
// object, members in the order added.
#pragma once

#include <cstdint>
#include <string>

namespace avqos_transfer {

class QosStatsJson {
public:
    QosStatsJson& Add(const char* name, int64_t value) {
        Name(name);
        m_text += std::to_string(value);
        return *this;
    }
    QosStatsJson& Add(const char* name, const std::string& value) {
        Name(name);
        m_text += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') m_text += '\\';
            if (uint8_t(c) < 0x20) continue;
            m_text += c;
        }
        m_text += '"';
        return *this;
    }
    std::string Text() const { return m_text + "}"; }

    // The mean of a rate or count over n reports (truncated) and of a loss percentage (rounded up).
    static int64_t Mean(uint64_t sum, uint32_t n) { return n ? int64_t(sum / n) : 0; }
    static int64_t MeanUp(uint64_t sum, uint32_t n) { return n ? int64_t((sum + n - 1) / n) : 0; }

private:
    void Name(const char* name) {
        m_text += m_text.empty() ? "{" : ",";
        m_text += '"';
        m_text += name;
        m_text += "\":";
    }
    std::string m_text;
};

}  // namespace avqos_transfer
