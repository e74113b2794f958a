// The bridge of the states' road: the callback of the idle, user log-in, start-up, main-room
// and both switch states at once. Each hook and each notification of their actions is handed to Heard
// with the name of the call and its arguments as text (empty for none, else space-separated:
// "0" for OnActionResult(0)); the notifications of the meeting's files are ignored.
#pragma once

#include <string>

#include "meetingcore/core/ConfStateCallbacks.h"
#include "meetingcore/core/ConfStateController.h"
#include "tests/peers/confroom/MeetingFilesIgnored.h"

namespace zmpeer {

class StateRoadBridge : public NoneConfStateCallBack,
                        public LoginConfStateCallback,
                        public StartuptRoomConfStateCallback,
                        public MeetingFilesIgnored<MainRoomConfStateCallback>,
                        public SwitchGroupConfStateCallback,
                        public SwitchMainConfStateCallback {
public:
    void OnAccountLogin() override { Heard("OnAccountLogin", ""); }
    void OnActionResult(int r) override { Heard("OnActionResult", std::to_string(r)); }
    void OnUserCancel() override { Heard("OnUserCancel", ""); }
    void OnSessionClosed() override { Heard("OnSessionClosed", ""); }
    void OnSessionCreateFailed() override { Heard("OnSessionCreateFailed", ""); }
    void OnState(int p) override { Heard("OnState", std::to_string(p)); }
    void OnModuleLoginFailed(int m, int r) override {
        Heard("OnModuleLoginFailed", std::to_string(m) + " " + std::to_string(r));
    }
    void InputRoomPassword(int f) override { Heard("InputRoomPassword", std::to_string(f)); }
    void OnFirstStateEvent() override { Heard("OnFirstStateEvent", ""); }
    void OnSecondStateEvent() override { Heard("OnSecondStateEvent", ""); }
    void OnThirdStateEvent() override { Heard("OnThirdStateEvent", ""); }
    void OnCancelStartup() override { Heard("OnCancelStartup", ""); }
    void OnCancelLogin() override { Heard("OnCancelLogin", ""); }
    void OnStartupSuccess() override { Heard("OnStartupSuccess", ""); }
    void OnExitStartup() override { Heard("OnExitStartup", ""); }
    void OnStartMainRoom() override { Heard("OnStartMainRoom", ""); }
    void OnExitMainRoom() override { Heard("OnExitMainRoom", ""); }
    void OnUserEnter(RoomUserInfo& u) override { Heard("OnUserEnter", std::to_string(u.dwUserID)); }
    void OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo& room, uint8_t) override {
        Heard("OnUserEnterGroupRoomRep", std::to_string(room.dwRoomID));
    }

    // Gives the bridge to the six states of a controller as their callback.
    void Attach(ConfStateController& ctl);
    // Takes any callback from those states and ends their log-in, start-up and group-switch
    // actions (safe after the container was released and started again).
    static void Detach(ConfStateController& ctl);

protected:
    virtual void Heard(const std::string& call, const std::string& args) = 0;
};

}  // namespace zmpeer
