// Captures the file-transfer log "FileMP" for the length of a test. Lines may come from any
// thread; read them once the writers are done.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "filetransfer/FileMPLog.h"
#include "tests/support/StubWLog.h"

namespace fttest {

class CapturedFileLog : public zmtest::StubWLog {
public:
    CapturedFileLog() : StubWLog(L"FileMP", 3) { filetransfer::FileMP_SetLog(this); }
    ~CapturedFileLog() { filetransfer::FileMP_SetLog(nullptr); }
    CapturedFileLog(const CapturedFileLog&) = delete;
    CapturedFileLog& operator=(const CapturedFileLog&) = delete;

    HRESULT RealPrintA(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        RealPrintA2(format, args);
        va_end(args);
        return S_OK;
    }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char line[8192];
        std::vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
        return S_OK;
    }

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    bool Has(const std::string& text) const {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace fttest
