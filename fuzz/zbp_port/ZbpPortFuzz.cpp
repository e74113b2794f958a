// Hands arbitrary bytes to the signalling port's businesses as a received message. Input that
// starts with '<' is a gateway command for the stream business; anything else is parsed as
// JSON and offered to the text-message, presence and stream businesses under its own "id"
// (and "business" for the stream business), as the connection does. The presence business is
// then ticked past the invitation expiry and asked to answer the invitation the message named.
// The same document goes to the media statistics reporter as an order of the statistics
// service ("MDS" 22000 under its own "business" and "id" too), with a received audio and video
// stream in its tables. Every message the businesses send back must be valid JSON, and every
// text a listener gets must be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <tinyxml.h>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/AvBusinessImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/OnlineBusinessImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/TMsgBusinessImpl.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpMds.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/base/WXmlParser.h"
#include "tests/ZODudu/wmultiavmp/zbp_port/RecordingConnection.h"
#include "tests/support/CaptureLogMgr.h"

namespace {

volatile size_t g_sink;

void Touch(const char* text) {
    if (text != nullptr) g_sink = g_sink + std::strlen(text);
}

class Listener : public avcore::IZbpTMsgListener, public avcore::IZbpOnlineListener, public IZbpAvListener {
public:
    void OnUserMsgIncome(const char* src, unsigned int, const char* msg) override { Touch(src), Touch(msg); }
    void OnGroupMsgIncome(const char* src, unsigned int, const char* msg) override { Touch(src), Touch(msg); }

    void OnRefreshUserStatusFinished(avcore::ZbpPortErrCode, unsigned int,
                                     const WBASELIB::Vector<avcore::ZbpUserInfo>& users, int, int) override {
        for (const auto& u : users) {
            Touch(u.user_id.c_str());
            for (const auto& t : u.terminals) Touch(t.mutex_type.c_str()), Touch(t.custom_state.c_str()), Touch(t.extend_info.c_str());
        }
    }
    void OnInviteIncome(const char* a, unsigned int, const char* b, const char* c) override { Touch(a), Touch(b), Touch(c); }
    void OnInviteAccepted(const char* a, unsigned int, const char* b) override { Touch(a), Touch(b); }
    void OnInviteRejected(const char* a, unsigned int, avcore::ZbpInviteRejectReason, const char* b) override {
        Touch(a), Touch(b);
    }
    void OnInviteCanceled(const char* a, unsigned int, avcore::ZbpInviteCancelReason) override { Touch(a); }
    void OnUserTerminalStateChanged(const char* a, const avcore::ZbpUserTerminalInfo& info) override {
        Touch(a), Touch(info.mutex_type.c_str()), Touch(info.custom_state.c_str()), Touch(info.extend_info.c_str());
    }

    void OnMediaRecvOperateResult_Gw(int, const char* a, unsigned char, const char* b, unsigned int, unsigned int,
                                     bool) override {
        Touch(a), Touch(b);
    }
    void OnMediaRecvOperateResult_Zbp(int, const char* a, unsigned char, const char* b, bool, const char* c,
                                      const char* d, const char* e) override {
        Touch(a), Touch(b), Touch(c), Touch(d), Touch(e);
    }
    void OnMediaSendReq_Gw(unsigned char, const char* a, unsigned int, unsigned int, bool) override { Touch(a); }
    void OnMediaSendReq_Zbp(unsigned char, const char* a, bool, const char* b, const char* c, const char* d) override {
        Touch(a), Touch(b), Touch(c), Touch(d);
    }
    void OnMediaPauseChangeRep(unsigned char, const char* a, unsigned char, const char* b, bool) override {
        Touch(a), Touch(b);
    }
    void OnOneSecondTimer() override {}
};

// What the reporter needs to start: a timer manager whose timer never fires.
class IdleTimer : public IZbTimer {
public:
    bool Start(uint32_t, uint32_t, const ZbTimerNotify*) override { return true; }
    bool Stop() override { return true; }
    bool IsRunning() override { return false; }
    bool IsTimer(uint32_t) override { return false; }
};
class IdleTimers : public IZbTimerManager {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    std::shared_ptr<IZbTimer> CreateTimer() override { return std::make_shared<IdleTimer>(); }
    std::shared_ptr<IZbGroupTimer> CreateGroupTimer(uint32_t, uint32_t) override { return {}; }
    void PrintFreeTimerCount() override {}
    void PrintTimerTable() override {}
    void ReleaseTimer(std::shared_ptr<IZbTimer>& timer) override { timer.reset(); }
};
class TimerFactory : public IComponentFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        *ppv = nullptr;
        if (iid != IID_IZbTimerManager) return E_NOINTERFACE;
        *ppv = static_cast<IZbTimerManager*>(&m_timers);
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }

private:
    IdleTimers m_timers;
};

// The reporter, started once on a recording connection of a signalling server.
struct Reporter {
    zbptest::RecordingConnection conn;
    TimerFactory factory;
    zbp_port::CZbpMds mds;
    Reporter() {
        conn.SetGroupId("g");
        mds.Initialize(&conn, nullptr, nullptr, nullptr, nullptr, &factory);
        mds.AddRecvMedia(1, "a1", 1, "u1");
        mds.AddRecvMedia(2, "v1", 2, "u2");
    }
};

void Mds(const char* business, int id, const rapidjson::Document& doc) {
    static Reporter reporter;
    reporter.conn.Clear();
    reporter.mds.ProcessBusinessCmd(business, id, doc);
    reporter.mds.ProcessBusinessCmd("MDS", 22000, doc);
    for (const std::string& sent : reporter.conn.Sent()) {
        rapidjson::Document back;
        back.Parse(sent.c_str(), sent.size());
        if (back.HasParseError() || !back.IsObject()) std::abort();
    }
}

void Json(const char* text, size_t size, zbptest::RecordingConnection& conn, Listener& listener) {
    rapidjson::Document doc;
    doc.Parse(text, size);
    if (doc.HasParseError()) return;
    const int id = zbp_port::ZbpCpProtocol::CpCmdGetInt(doc, "id", 0);
    const char* business = zbp_port::ZbpCpProtocol::CpCmdGetString(doc, "business");

    zbp_port::TMsgBusinessImpl tmsg(&conn);
    zbp_port::OnlineBusinessImpl online(&conn);
    zbp_port::AvBusinessImpl av(&conn);
    tmsg.AddListener(&listener);
    online.AddListener(&listener);
    av.SetListener(&listener);

    tmsg.ProcessBusinessCmd("SG", id, doc);
    online.ProcessBusinessCmd("PS", id, doc);
    av.ProcessBusinessCmd(business != nullptr ? business : "SS", id, doc);
    av.ProcessBusinessCmd("SS", id, doc);
    online.AcceptInvite(zbp_port::ZbpCpProtocol::CpCmdGetString(doc, "user_id"),
                        zbp_port::ZbpCpProtocol::CpCmdGetSeqId(doc), nullptr);
    online.ProcessBusinessCmd("GS", id, doc);
    for (int tick = 0; tick <= zbp_port::OnlineBusinessImpl::kInviteTicks + 1; ++tick) online.On1SecondTimer();
    Mds(business, id, doc);

    for (const std::string& sent : conn.Sent()) {
        rapidjson::Document back;
        back.Parse(sent.c_str(), sent.size());
        if (back.HasParseError() || !back.IsObject()) std::abort();
    }
}

void Xml(const char* text, size_t size, zbptest::RecordingConnection& conn, Listener& listener) {
    TiXmlElement cmd("cmd");
    if (WXmlParser_LoadCommand(cmd, text, static_cast<int>(size)) == nullptr) return;
    zbp_port::AvBusinessImpl av(&conn);
    av.SetListener(&listener);
    av.ProcessGwCmdElement(&cmd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmtest::CaptureLogMgr log;
    static const bool bound = (wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId), true);
    (void)bound;
    if (size > (1u << 20)) return 0;

    zbptest::RecordingConnection conn;
    conn.SetGroupId("g");
    Listener listener;
    const char* text = reinterpret_cast<const char*>(data);
    if (size > 0 && text[0] == '<')
        Xml(text, size, conn, listener);
    else
        Json(text, size, conn, listener);
    log.Clear();
    return 0;
}
