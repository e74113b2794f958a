// The log centre: the framework service that owns the log manager, registers module loggers
// under the framework's log folder and applies per-logger levels from "LogConfig.xml".
#pragma once

#include <map>
#include <string>

#include "framecore/base/WLock.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/log/ZbLog.h"

// {E67F5F27-CB02-D0B6-62E2-500AB0C5B0D6}
inline constexpr _GUID IID_ILogCenter = {0xE67F5F27, 0xCB02, 0xD0B6, {0x62, 0xE2, 0x50, 0x0A, 0xB0, 0xC5, 0xB0, 0xD6}};

// Handed to a level-change callback.
struct LogCfg {
    int64_t nLoggerID;
    ZbMeeting::LogLevel nLevel;
};
typedef void (*PFN_LogLevelChanged)(LogCfg cfg);

struct ILogCenter : public IUnknown {
    virtual ZbMeeting::ILogMgr* GetLogMgr() = 0;
    // Logger id, 0 when the logger could not be registered.
    virtual int64_t RegisterLogger(const char* name, int32_t mode, ZbMeeting::LogLevel level,
                                   PFN_LogLevelChanged callback) = 0;
    virtual int64_t UnregisterLogger(int64_t id) = 0;   // always 0
    virtual HRESULT AddLogWriter(const char* loggerName, ZbMeeting::ILogWriter* writer) = 0;
    virtual HRESULT RemoveLogWriter(const char* loggerName, ZbMeeting::ILogWriter* writer) = 0;
};

// Locks: the module bindings' lock (LogBindings.h), then the centre's lock, then the log
// manager's. Level-change callbacks run under the centre's lock: they must not register or
// unregister loggers from another thread.
class LogCenter : public FRAMEWORKSDK::CFrameUnknown, public ILogCenter, public IFileUpdateNotify {
public:
    LogCenter(IUnknown* outer, IComponentFactory* factory);
    ~LogCenter() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // Starts logging; with a configuration path also reads it and keeps the log folder.
    void Init(const char* configPath, const char* logFolder, bool serverRun);
    // Ends logging for the whole process.
    void Uninit();

    ZbMeeting::ILogMgr* GetLogMgr() override;
    int64_t RegisterLogger(const char* name, int32_t mode, ZbMeeting::LogLevel level,
                           PFN_LogLevelChanged callback) override;
    int64_t UnregisterLogger(int64_t id) override;
    HRESULT AddLogWriter(const char* loggerName, ZbMeeting::ILogWriter* writer) override;
    HRESULT RemoveLogWriter(const char* loggerName, ZbMeeting::ILogWriter* writer) override;
    void OnFileUpdate(const char* path) override;

    // Reads the configured levels; false when the file is missing, malformed or incomplete.
    virtual bool ReadLogCfgFile();
    // Applies configured levels to registered loggers whose level differs.
    virtual void CheckLogConfig();

    const char* GetLogFolder() const { return m_logFolder; }
    // The level the file sets for a logger name (any case); false when it sets none.
    bool GetConfiguredLevel(const char* name, ZbMeeting::LogLevel* level);

private:
    struct Registered {
        int64_t id = 0;
        ZbMeeting::LogLevel level = ZbMeeting::ZBLOG_TRACE;
        PFN_LogLevelChanged callback = nullptr;
    };

    std::string m_configPath;
    CFileUpdateMonitor m_monitor;   // reports no change in this system
    std::map<std::string, Registered> m_registered;
    std::map<std::string, ZbMeeting::LogLevel> m_configured;
    ZbMeeting::ILogMgr* m_mgr = nullptr;
    bool m_serverRun = false;
    char m_logFolder[256] = {0};
    WBASELIB::WLock m_centerLock;
};
