// Helpers for the logging suites: a drivable wall clock and program folder for the logging
// code, a writer that captures lines, and a stand-in framework object.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/log/ZbLog.h"

namespace logtest {

// Local time as seconds since the epoch.
double LocalSeconds(int year, int month, int day, int hour, int minute, int second);

// Replaces the logging clock and program folder while it lives. Create it before logging
// starts and destroy it after logging ended.
class FakeLogPlatform {
public:
    FakeLogPlatform(double now, const std::string& modulePath);
    ~FakeLogPlatform();
    void Set(double now);
    void Advance(double seconds);
    double Now() const;
};

struct CapturedLine {
    std::string text;
    ZbMeeting::LogLevel level;
};

class CaptureWriter : public ZbMeeting::ILogWriter {
public:
    void AppendLog(const char* text, uint32_t length, ZbMeeting::LogLevel level) override;
    std::vector<CapturedLine> Lines();
    size_t Count();
    std::atomic<int> delayMs{0};   // makes the writer slow, to show who waits for it

private:
    std::mutex m_lock;
    std::vector<CapturedLine> m_lines;
};

// Reads and restores a standard stream (1 or 2) written to while it lives.
class CaptureFd {
public:
    explicit CaptureFd(int fd);
    ~CaptureFd();
    std::string Finish();

private:
    int m_fd;
    int m_saved;
    std::string m_path;
    bool m_done = false;
};

// Answers the framework's service interfaces with the objects it is given and counts the
// references held on it (services are built with it as their outer object).
class FakeFramework : public IComponentFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void** ppv) override;
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return S_OK; }

    std::atomic<int> refs{0};
    FRAMEWORKSDK::INonDelegatingUnknown* logCenter = nullptr;
    FRAMEWORKSDK::INonDelegatingUnknown* logAllocator = nullptr;
};

std::vector<std::string> ListDir(const std::string& path);
std::string HostName();

}  // namespace logtest
