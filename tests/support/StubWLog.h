// The do-nothing part of a simple log (IWLog) for test captures: every operation is answered
// (prints with E_FAIL, settings with S_OK), and a capture overrides the print it records.
// Reference counting is not kept: the capture's owner holds it.
#pragma once

#include <cstdarg>

#include "framecore/framework/log/WLogAllocator.h"

namespace zmtest {

class StubWLog : public IWLog {
public:
    StubWLog(const wchar_t* name, int32_t level) : m_name(name), m_level(level) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLevel(int32_t) override { return S_OK; }
    HRESULT SetMode(int32_t) override { return S_OK; }
    int32_t GetLevel() override { return m_level; }
    int32_t GetMode() override { return 0; }
    const wchar_t* GetName() override { return m_name; }
    HRESULT PrintW(int32_t, const wchar_t*, ...) override { return E_FAIL; }
    HRESULT PrintA(int32_t, const char*, ...) override { return E_FAIL; }
    HRESULT PrintW2(int32_t, const wchar_t*, va_list) override { return E_FAIL; }
    HRESULT PrintA2(int32_t, const char*, va_list) override { return E_FAIL; }
    HRESULT RealPrintW(const wchar_t*, ...) override { return E_FAIL; }
    HRESULT RealPrintA(const char*, ...) override { return E_FAIL; }
    HRESULT RealPrintW2(const wchar_t*, va_list) override { return E_FAIL; }
    HRESULT RealPrintA2(const char*, va_list) override { return E_FAIL; }

private:
    const wchar_t* m_name;
    int32_t m_level;
};

}  // namespace zmtest
