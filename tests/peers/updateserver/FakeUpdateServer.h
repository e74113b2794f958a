// A fake update server: a raw application (first bytes "UPDT") on the server side of a session
// manager, so that it shares the session listener's port as a real one does. Each TCP
// connection it takes collects one request frame (8-byte header with the length, then the
// text); once the frame is whole, the connection's script runs: its pieces are written in
// order through the socket layer, a little apart so that each arrives on its own, and then the
// connection is closed when the script says so. No pieces and no close: the server stays silent.
//
//   zmpeer::FakeUpdateServer update(manager, network);
//   update.Start();
//   update.SetScript({{zmpeer::FakeUpdateServer::Frame(zmpeer::FakeUpdateServer::Reply("2.0", "1.0", {"u"}))}});
//
// Events are drained on the server's own thread; the manager must outlive Stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct IWNetwork;
class ISessionManager2;

namespace zmpeer {

class FakeUpdateServer {
public:
    struct Script {
        std::vector<std::string> pieces;  // written once the request is whole
        bool close = false;               // then the connection is closed
        bool closeAtOnce = false;         // closed as soon as the request is whole, nothing written
    };

    FakeUpdateServer(ISessionManager2* manager, IWNetwork* network);
    ~FakeUpdateServer();
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    bool Start();
    void Stop();
    // The script for the connections that follow (default: silent).
    void SetScript(Script script);

    // Reply text of command 10010 (written with the command helpers); an empty version is left out.
    static std::string Reply(const std::string& newVersion, const std::string& minVersion,
                             const std::list<std::string>& urls);
    // The frame of a text: "UPDT", then the length, by default the text's length plus 8.
    static std::string Frame(const std::string& text, long long declaredLength = -1);

    // Whole request frames received so far, in order.
    std::vector<std::string> Requests();
    // Connections taken so far.
    int Connections();

    static int OnNotify(uint32_t nMsgID, uint64_t event, int64_t source, uint32_t reserved, uint64_t userData);

private:
    void ThreadMain();
    void OnBytes(uint32_t sock, const std::string& bytes);

    ISessionManager2* m_pManager;
    IWNetwork* m_pNetwork;
    uint32_t m_rawId = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    Script m_script;
    std::vector<std::string> m_requests;
    std::map<uint32_t, std::string> m_partial;  // server thread only
    std::map<uint32_t, bool> m_done;            // server thread only
    int m_connections = 0;
    std::thread m_thread;
};

}  // namespace zmpeer
