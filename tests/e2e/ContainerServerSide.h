// The started data container with a server-side session manager beside it, listening on
// 127.0.0.1. The socket layer is one per process, so the server side runs on the
// container's own (its socket layer, buffers and timers): it is started after the
// container and stopped before it.
//
// Start makes one server side; AddServer makes more, each its own session manager on its own
// port (a front server and room servers each on their own).
//
// Order of use: Start; the test attaches its fake servers to Server(); at the end the test
// stops its fakes, calls StopServer, lets its fakes go, then calls Finish, which releases the
// container and puts ZM_DOCUMENTS_DIR back as it was.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

class ContainerServerSide {
public:
    // Starts the container from a configuration file of the given text and the server side
    // listening on a free port. Use with ASSERT_NO_FATAL_FAILURE.
    void Start(const std::string& configXml) {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        m_hadDocuments = old != nullptr;
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        const auto config = data.WriteFile("config.xml", configXml);
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        IWNetwork* net = c.GetNetwork();
        ASSERT_EQ(S_OK, net->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc)));
        ASSERT_EQ(S_OK, net->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&m_timers)));
        ASSERT_NO_FATAL_FAILURE(AddServer());
    }

    // One more server-side session manager, on the same socket layer, listening on its own
    // free port of 127.0.0.1: its index for Server(i) and Link(i). Use with
    // ASSERT_NO_FATAL_FAILURE.
    size_t AddServer() {
        auto server = std::make_unique<CWSessionManager>(&m_serverFactory);
        EXPECT_EQ(S_OK, server->StartWithParts(c.GetNetwork(), m_alloc, m_timers, true));
        uint16_t port = 0;
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            const uint16_t p = FreeTcpPort();
            if (server->AddTcpListen2(0x0100007F, p, false) != 0) port = p;
        }
        EXPECT_NE(0, port);
        m_servers.push_back(std::move(server));
        m_ports.push_back(port);
        return m_servers.size() - 1;
    }
    // Stops every server-side manager.
    void StopServer() {
        for (auto& server : m_servers) server->Stop();
    }

    void Finish() {
        m_servers.clear();
        m_ports.clear();
        if (m_timers) m_timers->Release();
        if (m_alloc) m_alloc->Release();
        m_timers = nullptr;
        m_alloc = nullptr;
        c.Release();
        if (m_hadDocuments)
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
        else
            ::unsetenv("ZM_DOCUMENTS_DIR");
    }

    // A session from the container's manager to the fake conference server, as the meeting's
    // own sessions are made, once created at both ends: the client's id and the server's
    // ({0, 0} when the manager gives none, {id, 0} when it did not settle in time). Its events
    // are drained here, so none reaches the container's handlers.
    std::pair<uint16_t, uint16_t> ConnectConference(zmpeer::FakeConfServer& conf,
                                                    std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) {
        ISessionManager2* sessions = c.GetSessionManager();
        const size_t accepted = conf.Sessions().size();
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; };
        const uint16_t id =
            sessions->CreateSession(Link().c_str(), SESSIONTYPE_0, zmpeer::FakeConfServer::kDefaultAppId, &notify);
        if (id == 0) return {0, 0};
        bool created = false;
        const bool settled = WaitUntil(
            [&] {
                while (SESSION_EVENT2* e = sessions->GetEvent(id)) {
                    created = created || e->nEvent == SESSION_EVENT_CREATED;
                    sessions->FreeEvent(id, e);
                }
                return created && conf.Sessions().size() > accepted;
            },
            bound);
        if (!settled) return {id, 0};
        return {id, conf.Sessions()[accepted]};
    }

    CWSessionManager* Server(size_t i = 0) const { return m_servers[i].get(); }
    uint16_t Port(size_t i = 0) const { return m_ports[i]; }
    std::string Link(size_t i = 0) const { return "TCP:127.0.0.1:" + std::to_string(m_ports[i]); }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    TempDir docs;
    TempDir data;

private:
    bool m_hadDocuments = false;
    std::string m_oldDocuments;
    IMemoryAllocator* m_alloc = nullptr;
    IZbTimerManager* m_timers = nullptr;
    CWSessionFactory m_serverFactory;
    std::vector<std::unique_ptr<CWSessionManager>> m_servers;
    std::vector<uint16_t> m_ports;
};

}  // namespace zmtest
