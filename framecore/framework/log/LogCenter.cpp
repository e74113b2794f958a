#include "framecore/framework/log/LogCenter.h"

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framecore/base/WXmlParser.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/LogMgr.h"

namespace {

std::string Lower(const char* s) {
    std::string out(s ? s : "");
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A whole decimal number, or false.
bool ParseLevel(const char* text, long* out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    *out = v;
    return true;
}

}  // namespace

LogCenter::LogCenter(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("LogCenter", outer, factory) {}

LogCenter::~LogCenter() { m_monitor.Stop(); }

HRESULT LogCenter::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_ILogCenter) return GetComponentInterface(static_cast<ILogCenter*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void LogCenter::Init(const char* configPath, const char* logFolder, bool serverRun) {
    m_serverRun = serverRun;
    m_mgr = ZbMeeting::InitZBLog();
    if (configPath == nullptr || *configPath == '\0' || m_mgr == nullptr) return;
    m_mgr->SetLogSaveDays(serverRun ? 30 : 7);
    {
        WBASELIB::WAutoLock guard(&m_centerLock);
        m_configPath = configPath;
    }
    // Watch the file's folder. The monitor of this system reports no change: the file is
    // read here and its levels applied at each registration.
    std::string folder(configPath);
    size_t cut = folder.rfind('/');
    if (cut == std::string::npos) cut = folder.rfind('\\');
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut);
    m_monitor.Start(folder.c_str());
    m_monitor.AddFile(configPath, this);
    ReadLogCfgFile();
    if (logFolder != nullptr && *logFolder != '\0') {
        std::string folder(logFolder);
        const char last = folder.back();
        const bool hasSeparator = last == '/' || last == '\\';
        const size_t cap = hasSeparator ? sizeof(m_logFolder) - 1 : sizeof(m_logFolder) - 2;
        if (folder.size() > cap) folder.resize(cap);
        if (!hasSeparator) folder += '/';
        std::memcpy(m_logFolder, folder.c_str(), folder.size() + 1);
    }
}

void LogCenter::Uninit() {
    m_monitor.Stop();
    // Bindings made through this centre cannot outlive it: the next start binds them afresh.
    // (The bindings' lock comes before this centre's.)
    FWForgetLogCenter(static_cast<ILogCenter*>(this));
    WBASELIB::WAutoLock guard(&m_centerLock);
    m_registered.clear();
    m_configured.clear();
    if (m_mgr) {
        // The framework's own logger ends with the manager.
        ZbMeeting::ILogMgr* bound = m_mgr;
        g_zb_log_mgr.compare_exchange_strong(bound, nullptr);
        ZbMeeting::UninitZBLog();
    }
    m_mgr = nullptr;
}

ZbMeeting::ILogMgr* LogCenter::GetLogMgr() { return m_mgr; }

int64_t LogCenter::RegisterLogger(const char* name, int32_t mode, ZbMeeting::LogLevel level,
                                  PFN_LogLevelChanged callback) {
    if (name == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_centerLock);
    if (m_mgr == nullptr) return 0;
    ZbMeeting::LoggerParam param{};
    std::snprintf(param.szLogPath, sizeof(param.szLogPath), "%s", m_logFolder);
    std::snprintf(param.szName, sizeof(param.szName), "%s", name);
    param.nMode = mode;
    param.bXorText = m_serverRun ? 0 : 1;
    const int64_t id = m_mgr->RegisterLogger(param, level);
    if (id == 0) {
        FWLOG(ZbMeeting::ZBLOG_TRACE, "Register logger for %s failed", name);
        return 0;
    }
    Registered& r = m_registered[Lower(name)];
    r.id = id;
    r.level = level;
    r.callback = callback;
    CheckLogConfig();
    return id;
}

int64_t LogCenter::UnregisterLogger(int64_t id) {
    if (id == 0) return 0;
    WBASELIB::WAutoLock guard(&m_centerLock);
    if (m_mgr == nullptr) return 0;
    m_mgr->UnregisterLogger(id);
    for (auto it = m_registered.begin(); it != m_registered.end(); ++it) {
        if (it->second.id == id) {
            m_registered.erase(it);
            break;
        }
    }
    return 0;
}

HRESULT LogCenter::AddLogWriter(const char* loggerName, ZbMeeting::ILogWriter* writer) {
    if (loggerName == nullptr || writer == nullptr || m_mgr == nullptr) return E_FAIL;
    return m_mgr->AddLogWriter(loggerName, writer) ? S_OK : E_FAIL;
}

HRESULT LogCenter::RemoveLogWriter(const char* loggerName, ZbMeeting::ILogWriter* writer) {
    if (loggerName == nullptr || writer == nullptr || m_mgr == nullptr) return E_FAIL;
    return m_mgr->RemoveLogWriter(loggerName, writer) ? S_OK : E_FAIL;
}

void LogCenter::OnFileUpdate(const char*) {
    if (ReadLogCfgFile()) CheckLogConfig();
}

bool LogCenter::ReadLogCfgFile() {
    WBASELIB::WAutoLock guard(&m_centerLock);
    TiXmlDocument doc;
    // A file that declares another encoding than UTF-8 is read as TinyXML reads it, byte by byte:
    // logger names and levels are ASCII, whatever the comments around them are written in.
    if (!WBASELIB::TiXmlLoadFile(doc, m_configPath.c_str(), WBASELIB::XmlFileText::AsDeclared)) {
        FWLOG(ZbMeeting::ZBLOG_FATAL, "Load log config file %s failed.\n", m_configPath.c_str());
        return false;
    }
    m_configured.clear();
    TiXmlElement* list = doc.FirstChildElement("LogList");
    if (list == nullptr) return false;
    for (TiXmlElement* e = list->FirstChildElement("Log"); e != nullptr; e = e->NextSiblingElement("Log")) {
        const char* name = e->Attribute("Name");
        const char* levelText = e->Attribute("Level");
        if (name == nullptr || levelText == nullptr) return false;   // entries read so far stay
        long value = 0;
        if (!ParseLevel(levelText, &value)) value = 0;
        if (value < ZbMeeting::ZBLOG_INFO || value > ZbMeeting::ZBLOG_FATAL) {
            FWLOG(ZbMeeting::ZBLOG_ERROR, "Invalid logger level :%d for logger :%s use default level.\n",
                  static_cast<int>(value), name);
            value = ZbMeeting::ZBLOG_TRACE;
        }
        m_configured.emplace(Lower(name), static_cast<ZbMeeting::LogLevel>(value));   // first entry wins
    }
    return true;
}

void LogCenter::CheckLogConfig() {
    WBASELIB::WAutoLock guard(&m_centerLock);
    for (const auto& [name, level] : m_configured) {
        auto it = m_registered.find(name);
        if (it == m_registered.end() || it->second.level == level) continue;
        FWLOG(ZbMeeting::ZBLOG_TRACE, "LogLevel changed %d to %d for %s", it->second.level, level, name.c_str());
        if (m_mgr) m_mgr->SetLogLevel(it->second.id, level);
        it->second.level = level;
        if (it->second.callback) it->second.callback(LogCfg{it->second.id, level});
    }
}

bool LogCenter::GetConfiguredLevel(const char* name, ZbMeeting::LogLevel* level) {
    WBASELIB::WAutoLock guard(&m_centerLock);
    auto it = m_configured.find(Lower(name));
    if (it == m_configured.end()) return false;
    if (level) *level = it->second;
    return true;
}
