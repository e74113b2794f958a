// Helpers of the server-selection suites: the session packet writer over an IWNetwork, and a
// capture of the session layer's log lines.
#pragma once

#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionNetworkClient.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace sesstest {

// Sends of the packet writer go to an IWNetwork.
class NetworkSendAdapter : public zmsession::ISessionNetwork {
public:
    explicit NetworkSendAdapter(IWNetwork* net) : m_net(net) {}
    uint32_t TCP_Send(uint32_t id, const char* d, int32_t n) override {
        return m_net->TCP_Send(id, const_cast<char*>(d), n);
    }
    uint32_t TCP_SendOOB(uint32_t id, const char* d, int32_t n) override {
        return m_net->TCP_SendOOB(id, const_cast<char*>(d), n);
    }
    uint32_t UDP_Send(uint32_t id, const char* d, int32_t n, uint32_t ip, uint16_t port) override {
        return m_net->UDP_Send(id, const_cast<char*>(d), n, ip, port);
    }

private:
    IWNetwork* m_net;
};

// Binds the session layer's log to memory while it lives (one at a time: the binding is
// process-wide). Lines come from the layer's threads.
class CaptureSessionLog : public ZbMeeting::ILogMgr {
public:
    CaptureSessionLog() { zmsession::BindSessionLog(this, kId); }
    ~CaptureSessionLog() { zmsession::UnbindSessionLog(); }

    // How many lines so far contain text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> g(m_mutex);
        int n = 0;
        for (const auto& line : m_lines) n += line.find(text) != std::string::npos;
        return n;
    }

    int64_t RegisterLogger(const ZbMeeting::LoggerParam&, ZbMeeting::LogLevel) override { return kId; }
    void UnregisterLogger(int64_t) override {}
    int AddLogWriter(int64_t, ZbMeeting::ILogWriter*) override { return 0; }
    int RemoveLogWriter(int64_t, ZbMeeting::ILogWriter*) override { return 0; }
    int AddLogWriter(const char*, ZbMeeting::ILogWriter*) override { return 0; }
    int RemoveLogWriter(const char*, ZbMeeting::ILogWriter*) override { return 0; }
    void WriteLog(int64_t, const char*, uint32_t, ZbMeeting::LogLevel) override {}
    void SetLogLevel(int64_t, ZbMeeting::LogLevel) override {}
    ZbMeeting::LogLevel GetLogLevel(int64_t) override { return ZbMeeting::ZBLOG_TRACE; }
    void SetLogSaveDays(uint32_t) override {}
    ZbMeeting::ILogMessage* CreateLogMsg(int64_t, ZbMeeting::LogLevel, const char*, uint32_t) override {
        return new Line(this);
    }
    void SetGlobalIdentity(const char*) override {}
    void SetAllLogLevel(ZbMeeting::LogLevel) override {}

private:
    static constexpr int64_t kId = 1;
    class Line : public ZbMeeting::ILogMessage {
    public:
        explicit Line(CaptureSessionLog* owner) : m_owner(owner) {}
        ~Line() override {
            std::lock_guard<std::mutex> g(m_owner->m_mutex);
            m_owner->m_lines.push_back(m_text.str());
        }
        void Fill(const char* format, va_list args) override {
            char buf[512];
            std::vsnprintf(buf, sizeof buf, format, args);
            m_text << buf;
        }
        void Fill(const wchar_t*, va_list) override {}
        void Fill(ZbMeeting::IPrintableObject& o) override { m_text << o.ToString(); }
        std::ostream& Stream() override { return m_text; }

    private:
        CaptureSessionLog* m_owner;
        std::ostringstream m_text;
    };
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace sesstest
