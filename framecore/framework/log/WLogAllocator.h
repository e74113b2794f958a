// Simple logs: named logs that print formatted text behind a title line to their own dated
// file and, when asked (WLOG_MODE_STDOUT), a copy to the console: standard error, so that a
// program's standard output stays its own. The allocator owns them and sweeps old folders.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"

// {19B9932D-1068-4ADD-A642-0B95EBF338A9}
inline constexpr _GUID IID_IWLogAllocator = {0x19B9932D, 0x1068, 0x4ADD, {0xA6, 0x42, 0x0B, 0x95, 0xEB, 0xF3, 0x38, 0xA9}};

// Mode bits of a simple log.
constexpr int32_t WLOG_MODE_RESERVED = 1;
constexpr int32_t WLOG_MODE_FILE = 2;
constexpr int32_t WLOG_MODE_STDOUT = 4;

// A log prints a line whose level is at most its own level.
struct IWLog : public IUnknown {
    virtual HRESULT SetLevel(int32_t level) = 0;
    virtual HRESULT SetMode(int32_t mode) = 0;
    virtual int32_t GetLevel() = 0;
    virtual int32_t GetMode() = 0;
    virtual const wchar_t* GetName() = 0;
    virtual HRESULT PrintW(int32_t level, const wchar_t* format, ...) = 0;
    virtual HRESULT PrintA(int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual HRESULT PrintW2(int32_t level, const wchar_t* format, va_list args) = 0;
    virtual HRESULT PrintA2(int32_t level, const char* format, va_list args) = 0;
    virtual HRESULT RealPrintW(const wchar_t* format, ...) = 0;
    virtual HRESULT RealPrintA(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual HRESULT RealPrintW2(const wchar_t* format, va_list args) = 0;
    virtual HRESULT RealPrintA2(const char* format, va_list args) = 0;
};

struct IWLogAllocator : public IUnknown {
    virtual HRESULT Alloc(const wchar_t* name, int32_t level, int32_t mode, IWLog** out) = 0;
    virtual HRESULT Alloc2(const wchar_t* name, int32_t level, int32_t mode, bool flag, IWLog** out) = 0;
    virtual HRESULT SetLogSaveDays(int32_t days) = 0;
};

class WLogAllocator;

class WLogger : public FRAMEWORKSDK::CFrameUnknown, public IWLog {
public:
    static constexpr uint32_t kFileLimit = 10485760;

    WLogger(WLogAllocator* allocator, const wchar_t* name, int32_t level, int32_t mode, bool flag,
            const std::wstring& logPath, uint32_t fileLimit = kFileLimit);
    ~WLogger() override;

    FRAME_DECLARE_IUNKNOWN
    // The allocator owns the log: the last Release leaves it alive.
    uint32_t NonDelegatingRelease() override;

    HRESULT SetLevel(int32_t level) override;
    HRESULT SetMode(int32_t mode) override;
    int32_t GetLevel() override { return m_level; }
    int32_t GetMode() override { return m_mode; }
    const wchar_t* GetName() override { return m_name.c_str(); }
    HRESULT PrintW(int32_t level, const wchar_t* format, ...) override;
    HRESULT PrintA(int32_t level, const char* format, ...) override;
    HRESULT PrintW2(int32_t level, const wchar_t* format, va_list args) override;
    HRESULT PrintA2(int32_t level, const char* format, va_list args) override;
    HRESULT RealPrintW(const wchar_t* format, ...) override;
    HRESULT RealPrintA(const char* format, ...) override;
    HRESULT RealPrintW2(const wchar_t* format, va_list args) override;
    HRESULT RealPrintA2(const char* format, va_list args) override;

    // Path of the open file (empty when none).
    std::string CurrentPath();

private:
    void PrintText(const char* text);
    void Output(const char* piece, size_t length);
    void OpenFile();
    void CloseFile();

    bool m_flag;
    int32_t m_mode;
    int32_t m_level;
    std::wstring m_name;
    WLogAllocator* m_allocator;
    bool m_modeBit0 = false;
    bool m_fileOutput = false;
    bool m_stdOutput = false;
    std::string m_prefix;
    int64_t m_lastTitleSecond = 0;
    FILE* m_file = nullptr;
    std::string m_path;
    uint32_t m_bytesInFile = 0;
    uint32_t m_fileLimit;
    WBASELIB::WLock m_printLock;
    std::wstring m_logPath;
};

// Locks: a log's print lock, then the allocator's lock (a log asks the allocator for its folder
// while printing), then the log manager's (a log that cannot open its file says so through the
// framework's logger); the allocator never calls into a log while holding its own lock.
class WLogAllocator : public FRAMEWORKSDK::CFrameUnknown, public IWLogAllocator, public WBASELIB::WThread {
public:
    WLogAllocator(IUnknown* outer, IComponentFactory* factory);
    ~WLogAllocator() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // Save days 30 for a server run, else 7; starts the sweeper thread.
    void InitAllocator(bool serverRun);
    void SetLogPath(const wchar_t* path);
    void ReleaseAllocator();

    HRESULT Alloc(const wchar_t* name, int32_t level, int32_t mode, IWLog** out) override;
    HRESULT Alloc2(const wchar_t* name, int32_t level, int32_t mode, bool flag, IWLog** out) override;
    // Accepted from 1 to 90 days, otherwise ignored; S_OK either way.
    HRESULT SetLogSaveDays(int32_t days) override;

    int32_t GetLogSaveDays() const { return m_saveDays.load(); }
    // Removes dated folders under the log folder whose age reached the save days.
    void CheckLogSaveDays();
    // The folder logs are written under ("<path>/log/" or "<program folder>log/").
    std::string LogFolder();

protected:
    uint32_t ThreadProcEx() override;

private:
    std::map<std::wstring, WLogger*> m_logs;
    WBASELIB::WLock m_allocLock;
    bool m_serverRun = false;
    std::atomic<bool> m_stop{false};
    std::wstring m_logPath;
    std::atomic<int32_t> m_saveDays{30};
};
