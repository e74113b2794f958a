// Hands arbitrary bytes to the signalling connection's reader, as messages from the signalling
// server (first byte even: server type 2, JSON) or from an old gateway (odd: server type 0,
// XML), once the login request is out. The rest of the input is split at zero bytes into
// messages fed in turn, so a login reply can be followed by group and business messages.
// Over a session manager that records what is sent: every JSON message the connection sends
// must parse, and the status must stay one of the seven.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpConnectionImpl.h"
#include "tests/ZODudu/wmultiavmp/SendRecorder.h"
#include "tests/ZODudu/wmultiavmp/zbp_port/ZbpComponentFactory.h"
#include "tests/support/CaptureLogMgr.h"

namespace {

constexpr uint16_t kSession = 7;

class Manager : public mediatest::SendRecorder {
public:
    uint16_t CreateSession2(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t) override { return kSession; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static zmtest::CaptureLogMgr* log = [] {
        auto* l = new zmtest::CaptureLogMgr;
        l->level = ZbMeeting::ZBLOG_ERROR;
        wmultiavmp::g_mediaLog.Bind(l, zmtest::CaptureLogMgr::kLoggerId);
        return l;
    }();
    (void)log;
    static Manager manager;
    static zbptest::TestFactory factory(&manager, nullptr);
    manager.Clear();

    const bool json = data[0] % 2 == 0;
    HRESULT hr = E_FAIL;
    {
        zbp_port::ZbpConnectionImpl conn(nullptr, &factory, &hr);
        if (hr != S_OK) std::abort();
        if (json) {
            hr = conn.Login("TCP:127.0.0.1:1", nullptr, "app", "tok", "dev", "com", "user", "pc", "", true, true);
        } else {
            const _GUID group = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
            hr = conn.LoginOldGw(group, "user", 9, 4321, "TCP:127.0.0.1:1");
        }
        if (hr != S_OK) std::abort();
        conn.OnSessionCreated(kSession);

        std::vector<uint8_t> message;
        for (size_t i = 1; i <= size; ++i) {
            if (i == size || data[i] == 0) {
                conn.OnSessionData(message.empty() ? nullptr : message.data(), uint32_t(message.size()), kSession);
                if (conn.GetInternalStatus() > 6) std::abort();
                message.clear();
            } else {
                message.push_back(data[i]);
            }
        }
        conn.Logout();
    }
    if (json) {
        for (const auto& m : manager.Messages()) {
            rapidjson::Document doc;
            doc.Parse(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
            if (doc.HasParseError() || !doc.IsObject()) std::abort();
        }
    }
    return 0;
}
