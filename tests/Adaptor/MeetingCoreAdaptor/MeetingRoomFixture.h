// The meeting-room adaptor over a started container whose main session is a recording session
// manager's: the adaptor armed with a recording delegate, and the messages its commands write
// read back from that manager.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "meetingcore/core/ConfMainAction.h"
#include "meetingcore/core/ConfStates.h"
#include "tests/Adaptor/MeetingCoreAdaptor/StartedContainer.h"

namespace adaptortest {

// A session manager that also reports each listed session's state (1: connected).
class StatedSessions : public zmtest::RecordingSessionManager {
public:
    void SetState(uint16_t id, uint32_t state) { m_states[id] = state; }
    HRESULT GetSessionInfo(uint16_t id, SESSIONINFO* info) override {
        const HRESULT hr = RecordingSessionManager::GetSessionInfo(id, info);
        if (hr == S_OK) {
            auto it = m_states.find(id);
            info->dwState = it == m_states.end() ? 0 : it->second;
        }
        return hr;
    }

private:
    std::map<uint16_t, uint32_t> m_states;
};

// One room message: its command id, the id of user-to-user data inside ("msg", 0 when none)
// and its whole text.
struct RoomMsg {
    int id = 0;
    int inner = 0;
    std::string text;
};

inline RoomMsg DecodeRoomMsg(const std::string& text) {
    RoomMsg m;
    m.text = text;
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (const TiXmlElement* root = doc.RootElement()) {
        root->QueryIntAttribute("id", &m.id);
        if (const TiXmlElement* msg = root->FirstChildElement("msg")) msg->QueryIntAttribute("id", &m.inner);
    }
    return m;
}

template <class Delegate>
class MeetingRoomFixture : public zmtest::StartedContainer {
protected:
    static constexpr uint16_t kRoom = 31;

    void SetUp() override {
        zmtest::StartedContainer::SetUp();
        room.AddSession(kRoom);
        room.SetState(kRoom, 1);
        c.SetSessionManager(&room);
        ASSERT_TRUE(c.GetMsgProcessor().Init(&room));
        c.GetMsgProcessor().SetSessionID(kRoom);
        c.SetMainSessionID(kRoom);
        delegate = std::make_shared<Delegate>();
        adaptor = std::make_unique<MeetingRoomStateAdaptor>();
        adaptor->setUICallback(delegate);
    }
    void TearDown() override {
        State()->ExitMainMeetingRoom();
        adaptor.reset();
        c.SetMultiAVMP(nullptr);
        c.SetMainSessionID(0);
        zmtest::StartedContainer::TearDown();
    }

    MainRoomConfState* State() {
        return static_cast<MainRoomConfState*>(c.GetStateController()->getStateObj(ConfState_MainRoom));
    }
    CConfMainAction* Running() { return dynamic_cast<CConfMainAction*>(State()->GetAction()); }
    // The meeting started, and what its start wrote forgotten.
    void StartMeeting() {
        adaptor->startMeetingRoom();
        ASSERT_NE(nullptr, Running());
        room.Clear();
    }
    // The room messages written since the last call.
    std::vector<RoomMsg> Written() {
        std::vector<RoomMsg> out;
        for (const auto& frame : room.Frames()) out.push_back(DecodeRoomMsg(zmtest::RecordingSessionManager::Text(frame)));
        room.Clear();
        return out;
    }

    StatedSessions room;
    std::shared_ptr<Delegate> delegate;
    std::unique_ptr<MeetingRoomStateAdaptor> adaptor;
};

}  // namespace adaptortest
