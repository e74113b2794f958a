// The app-wide run state shared by screens and services: who is signed in, how the current
// join was started, what kind of meeting is joined, and a few one-shot markers of the meeting
// screen. No logic; nothing is kept on disk. Main thread only, no locking.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/reactive/Subject.h"

// One entry of the join history (completed with the web service's records).
class tagJoinMeetingRecordObj;

class ZMAppGlobalVariables {
public:
    // The one instance, made on first use.
    static ZMAppGlobalVariables& shareInstance();

    ZMAppGlobalVariables(const ZMAppGlobalVariables&) = delete;
    ZMAppGlobalVariables& operator=(const ZMAppGlobalVariables&) = delete;

    // The settings screen shows the user-information block (false while an account sign-in
    // waits for the user's information).
    bool isShowSettingUserInfoView() const { return m_showSettingUserInfoView.get(); }
    void setShowSettingUserInfoView(bool show) { m_showSettingUserInfoView.set(show); }
    // The value now, then each change.
    zmplatform::rx::Signal<bool> showSettingUserInfoViewSignal() const { return m_showSettingUserInfoView.signal(); }

    // Marker of the meeting screen's first layout; all ones: not yet set.
    uint64_t firstMainViewLayout() const { return m_firstMainViewLayout; }
    void setFirstMainViewLayout(uint64_t value) { m_firstMainViewLayout = value; }

    // The signed-in user's id; all ones: no user.
    uint64_t loginUserId() const { return m_loginUserId; }
    void setLoginUserId(uint64_t id) { m_loginUserId = id; }

    // How the current join was started: -1 none, 0 by room number from the join screen,
    // 1 from a meeting or room list, 3 for an in-app call.
    int64_t joinMeetingWay() const { return m_joinMeetingWay; }
    void setJoinMeetingWay(int64_t way) { m_joinMeetingWay = way; }

    // The meeting was started by a start-now action.
    bool isStartMeetingNow() const { return m_startMeetingNow; }
    void setStartMeetingNow(bool now) { m_startMeetingNow = now; }

    // The microphone was closed because of howling.
    bool isHowlCloseAudio() const { return m_howlCloseAudio; }
    void setHowlCloseAudio(bool closed) { m_howlCloseAudio = closed; }

    // The meeting was joined by room number from the join screen.
    bool isUseCodeJoinMeeting() const { return m_useCodeJoinMeeting; }
    void setUseCodeJoinMeeting(bool used) { m_useCodeJoinMeeting = used; }

    // Type of the meeting being joined, from the room's sample information.
    int32_t meetingType() const { return m_meetingType; }
    void setMeetingType(int32_t type) { m_meetingType = type; }

    // The join history as last loaded. Setting stores a copy of the list (the same records):
    // later changes to the list given do not reach it.
    using JoinHistory = std::vector<std::shared_ptr<tagJoinMeetingRecordObj>>;
    const JoinHistory& joinMeetingHistoryArr() const { return m_joinMeetingHistoryArr; }
    void setJoinMeetingHistoryArr(const JoinHistory& history) { m_joinMeetingHistoryArr = history; }

private:
    ZMAppGlobalVariables() = default;

    zmplatform::rx::Property<bool> m_showSettingUserInfoView{true, zmplatform::rx::Publish::DistinctValues};
    uint64_t m_firstMainViewLayout = UINT64_MAX;
    uint64_t m_loginUserId = UINT64_MAX;
    int64_t m_joinMeetingWay = -1;
    bool m_startMeetingNow = false;
    bool m_howlCloseAudio = false;
    bool m_useCodeJoinMeeting = false;
    int32_t m_meetingType = 0;
    JoinHistory m_joinMeetingHistoryArr;
};
