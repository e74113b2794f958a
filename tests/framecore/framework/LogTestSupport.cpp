#include "LogTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/LogPlatform.h"
#include "framecore/framework/log/WLogAllocator.h"

namespace logtest {

namespace {
std::atomic<double> g_now{0};
std::string g_modulePath;
ZbMeeting::CrossPlatformInterface g_saved;

double FakeNow() { return g_now.load(); }
const char* FakeModulePath() { return g_modulePath.c_str(); }
}  // namespace

double LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t));
}

FakeLogPlatform::FakeLogPlatform(double now, const std::string& modulePath) {
    g_saved = ZbMeeting::g_linux_interface;
    g_now.store(now);
    g_modulePath = modulePath;
    if (!g_modulePath.empty() && g_modulePath.back() != '/') g_modulePath += '/';
    ZbMeeting::g_linux_interface.TimeNow = &FakeNow;
    ZbMeeting::g_linux_interface.GetModulePath = &FakeModulePath;
}

FakeLogPlatform::~FakeLogPlatform() { ZbMeeting::g_linux_interface = g_saved; }
void FakeLogPlatform::Set(double now) { g_now.store(now); }
void FakeLogPlatform::Advance(double seconds) { g_now.store(g_now.load() + seconds); }
double FakeLogPlatform::Now() const { return g_now.load(); }

void CaptureWriter::AppendLog(const char* text, uint32_t length, ZbMeeting::LogLevel level) {
    if (int ms = delayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::lock_guard<std::mutex> g(m_lock);
    m_lines.push_back({std::string(text, length), level});
}

std::vector<CapturedLine> CaptureWriter::Lines() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lines;
}

size_t CaptureWriter::Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lines.size();
}

CaptureFd::CaptureFd(int fd) : m_fd(fd) {
    char tmpl[] = "/tmp/zm_capture_XXXXXX";
    int tmp = mkstemp(tmpl);
    m_path = tmpl;
    std::fflush(fd == 1 ? stdout : stderr);
    m_saved = dup(fd);
    dup2(tmp, fd);
    close(tmp);
}

CaptureFd::~CaptureFd() { Finish(); }

std::string CaptureFd::Finish() {
    if (m_done) return {};
    m_done = true;
    std::fflush(m_fd == 1 ? stdout : stderr);
    dup2(m_saved, m_fd);
    close(m_saved);
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(m_path.c_str());
    return ss.str();
}

HRESULT FakeFramework::QueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_ILogCenter && logCenter) return logCenter->NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IWLogAllocator && logAllocator) return logAllocator->NonDelegatingQueryInterface(iid, ppv);
    if (iid == IID_IComponentFactory || iid == IID_IUnknown) {
        *ppv = static_cast<IComponentFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeFramework::CreateComponent(REFCLSID, REFIID, IUnknown*, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_FAIL;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(path, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string HostName() {
    char host[257] = {0};
    gethostname(host, 256);
    return host;
}

}  // namespace logtest
