// A sink that keeps the records it is given, for tests of the Logger and of what logs through it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/logging/Logger.h"

namespace zmlogtest {

class CaptureSink : public zmplatform::LogSink {
public:
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        return m_lines;
    }
    std::vector<zmplatform::LogMessage> records() {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        return m_records;
    }

protected:
    void write(const zmplatform::LogMessage& message, const std::string& line) override {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        m_lines.push_back(line);
        m_records.push_back(message);
    }

private:
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
    std::vector<zmplatform::LogMessage> m_records;
};

}  // namespace zmlogtest
