// Captures the conference log (g_pDesktopLog) for the length of a test. Lines may come from any
// thread; read them once the writers are done.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/framework/log/WLogAllocator.h"
#include "meetingcore/records/DesktopLog.h"

namespace coretest {

class CapturedDesktopLog : public IWLog {
public:
    CapturedDesktopLog() { g_pDesktopLog = this; }
    ~CapturedDesktopLog() { g_pDesktopLog = nullptr; }
    CapturedDesktopLog(const CapturedDesktopLog&) = delete;
    CapturedDesktopLog& operator=(const CapturedDesktopLog&) = delete;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLevel(int32_t) override { return S_OK; }
    HRESULT SetMode(int32_t) override { return S_OK; }
    int32_t GetLevel() override { return 4; }
    int32_t GetMode() override { return 0; }
    const wchar_t* GetName() override { return L"ZMDeskTop"; }
    HRESULT PrintW(int32_t, const wchar_t*, ...) override { return E_FAIL; }
    HRESULT PrintA(int32_t, const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char line[4096];
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(m_lock);
        lines.push_back(line);
        return S_OK;
    }
    HRESULT PrintW2(int32_t, const wchar_t*, va_list) override { return E_FAIL; }
    HRESULT PrintA2(int32_t, const char*, va_list) override { return E_FAIL; }
    HRESULT RealPrintW(const wchar_t*, ...) override { return E_FAIL; }
    HRESULT RealPrintA(const char*, ...) override { return E_FAIL; }
    HRESULT RealPrintW2(const wchar_t*, va_list) override { return E_FAIL; }
    HRESULT RealPrintA2(const char*, va_list) override { return E_FAIL; }

    // Whether a line holds text.
    bool Has(const std::string& text) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string All() const {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string all;
        for (const std::string& line : lines) all += line;
        return all;
    }

    std::vector<std::string> lines;

private:
    mutable std::mutex m_lock;
};

}  // namespace coretest
