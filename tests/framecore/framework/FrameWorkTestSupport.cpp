#include "tests/framecore/framework/FrameWorkTestSupport.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framecore/framework/log/LogWriters.h"
#include "framecore/sessionmanager/ServerAddr.h"

namespace fwtest {

std::atomic<HRESULT> FakeSessionManager::startResult{S_OK};
std::atomic<int> FakeSessionManager::starts{0};
std::atomic<int> FakeSessionManager::stops{0};
std::atomic<int> FakeSessionManager::alive{0};

FakeSessionManager::FakeSessionManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("SessionManager", outer, factory) {
    ++alive;
}

FakeSessionManager::~FakeSessionManager() { --alive; }

HRESULT FakeSessionManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_ISessionManager2) return GetComponentInterface(static_cast<ISessionManager2*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT FakeSessionManager::Start(IComponentFactory*, bool) {
    ++starts;
    return startResult.load();
}

HRESULT FakeSessionManager::Stop() {
    ++stops;
    return S_OK;
}

uint32_t FakeSessionManager::ParseAndSortAddrLink(const char* addrlink, uint32_t mask, uint32_t, void*,
                                                  SESSIONSRVADDRITEM** out) {
    if (!addrlink || !out) return 0;
    std::vector<SESSIONSRVADDRITEM> items;
    std::string text(addrlink);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        std::string entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t c1 = entry.find(':'), c2 = entry.rfind(':');
        if (c1 != std::string::npos && c2 != c1 && entry.substr(0, c1) == "TCP" && (mask & 1)) {
            in_addr a{};
            int port = atoi(entry.substr(c2 + 1).c_str());
            if (inet_pton(AF_INET, entry.substr(c1 + 1, c2 - c1 - 1).c_str(), &a) == 1 && port > 0 && port < 65536) {
                items.push_back({a.s_addr, uint16_t(port), 1});
            }
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (items.empty()) return 0;
    SESSIONSRVADDRITEM* block = new SESSIONSRVADDRITEM[items.size()];
    std::memcpy(block, items.data(), items.size() * sizeof(SESSIONSRVADDRITEM));
    *out = block;
    return uint32_t(items.size());
}

HRESULT FakeSessionManager::FreeSrvAddrItem(SESSIONSRVADDRITEM* items) {
    delete[] items;
    return S_OK;
}

FRAMEWORKSDK::CFrameUnknown* MakeFakeSessionManager(IUnknown* outer, IComponentFactory* factory) {
    return new FakeSessionManager(outer, factory);
}

TempHome::TempHome() {
    const char* saved = getenv("ZM_DOCUMENTS_DIR");
    if (saved) {
        m_hadEnv = true;
        m_savedEnv = saved;
    }
    setenv("ZM_DOCUMENTS_DIR", m_dir.str().c_str(), 1);
    std::filesystem::create_directories(LogDir());
    m_dir.WriteFile("LogConfig.xml",
                    "<?xml version=\"1.0\"?>\n<LogList>\n  <Log Name=\"FrameCore\" Level=\"2\"/>\n  <Log Name=\"Network\" Level=\"2\"/>\n</LogList>\n");
}

TempHome::~TempHome() {
    if (m_hadEnv) {
        setenv("ZM_DOCUMENTS_DIR", m_savedEnv.c_str(), 1);
    } else {
        unsetenv("ZM_DOCUMENTS_DIR");
    }
}

std::wstring TempHome::WideLogDir() const {
    std::string s = LogDir();
    return std::wstring(s.begin(), s.end());
}

std::string TempHome::AllLogText() const {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.path())) {
        if (!e.is_regular_file() || e.path().filename() == "LogConfig.xml") continue;
        // Client log files are masked byte by byte.
        std::string text = zmtest::ReadFile(e.path());
        ZbMeeting::XorLogText(text.data(), text.size());
        all += text;
    }
    return all;
}

}  // namespace fwtest
