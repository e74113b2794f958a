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
// container and puts ZM_DOCUMENTS_DIR back as it was. The container and server-side parts are
// those of zmpeer::ContainerSides; this adds the suite's checks and the conference session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

class ContainerServerSide : public zmpeer::ContainerSides {
public:
    // Starts the container from a configuration file of the given text and the server side
    // listening on a free port. Use with ASSERT_NO_FATAL_FAILURE.
    void Start(const std::string& configXml) {
        ASSERT_TRUE(StartContainer(configXml)) << "the container did not start";
        ASSERT_NO_FATAL_FAILURE(AddServer());
    }

    // One more server-side session manager, on the same socket layer, listening on its own
    // free port of 127.0.0.1: its index for Server(i) and Link(i). Use with
    // ASSERT_NO_FATAL_FAILURE.
    size_t AddServer() {
        size_t index = 0;
        EXPECT_TRUE(ContainerSides::AddServer(&index)) << "no server side could listen on 127.0.0.1";
        return index;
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
};

}  // namespace zmtest
