// The view model of the participant list screen: the hub's participant events narrowed to five
// subjects the screen consumes, the participant of the tapped row, the row command, the
// presenter entry of the row's sheet and the list's usage events.
//
// Entrances: 0, the list opened from the meeting (manage participants); 1, opened from the
// chat box to pick the participant to mention (the chat sets entrance and chatViewModel right
// after making the screen).
//
// Events (subscribeMeetingInside, once, right after the view model was made): a user online
// or entering → the record on userEnterSubject; a user out of the user list (the list's own
// subject, so the user is already gone from it) → the id on userLeaveSubject; AV info, video,
// audio, record and right changes → the id on userUpdateSubject; a presenter-state change →
// the id on userUpdateSubject, then (id, state) on userDataStateSubject. While a chat view
// model is set, a room-wide switch-off of private or public chat, or the local user losing the
// chat right, sends one value on userChatStateSubject. The subscriptions hold the view model
// weakly; its end ends them and completes userChatStateSubject.
//
// Usage events: "attendees_list_load" at every appearance, "attendees_list_back" at every
// disappearance, "attendees_menu_load" for a row tapped in entrance 0,
// "attendees_menu_allowpresent" for the sheet's presenter entry.
//
// Main thread only (the hub sends there, the subjects deliver synchronously).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

// What the chat needs from the list opened to pick a mention target: the chosen user as the
// private-chat target and the insertion index (0: insert the name at the typed at sign).
class ParticipantChatTarget {
public:
    virtual ~ParticipantChatTarget() = default;
    virtual void setChatToUserID(uint64_t userId) = 0;
    virtual void setInsertIndex(int64_t index) = 0;
};

class ParticipantViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using SelectCommand = zmplatform::rx::Command<Unit, Unit>;

    ~ParticipantViewModel() override;
    void initialize() override;

    // Subscribes to the hub and the user list (once).
    void subscribeMeetingInside();

    const zmplatform::rx::Subject<std::shared_ptr<RoomUserInfoObj>>& userEnterSubject() const { return m_userEnter; }
    const zmplatform::rx::Subject<uint64_t>& userLeaveSubject() const { return m_userLeave; }
    const zmplatform::rx::Subject<uint64_t>& userUpdateSubject() const { return m_userUpdate; }
    const zmplatform::rx::Subject<std::pair<uint64_t, uint8_t>>& userDataStateSubject() const { return m_userDataState; }
    const zmplatform::rx::Subject<Unit>& userChatStateSubject() const { return m_userChatState; }

    // Stores the row's user and makes a new cellDidSelectCommand: in entrance 0 it sends one
    // value and posts "attendees_menu_load" (the screen then shows the sheet); otherwise it
    // makes the user the chat's mention target at index 0 and sends one value.
    void initCommandWithSelectViewMode(std::shared_ptr<BaseUser> user);
    const SelectCommand* cellDidSelectCommand() const { return m_cellDidSelect.get(); }

    // The sheet's presenter entry: takes the role from the presenter, gives it to anyone
    // else, then clears selectUser.
    void selectUserSheetMainSpeakerAction();

    const std::shared_ptr<BaseUser>& selectUser() const { return m_selectUser; }
    void setSelectUser(std::shared_ptr<BaseUser> user) { m_selectUser = std::move(user); }
    bool isInConfParterView() const { return m_isInConfParterView; }
    void setIsInConfParterView(bool on) { m_isInConfParterView = on; }
    int64_t entrance() const { return m_entrance; }
    void setEntrance(int64_t entrance) { m_entrance = entrance; }
    const std::shared_ptr<ParticipantChatTarget>& chatViewModel() const { return m_chatViewModel; }
    void setChatViewModel(std::shared_ptr<ParticipantChatTarget> chat) { m_chatViewModel = std::move(chat); }

    // The forwarding operations.
    void OnUserEnter(const std::shared_ptr<RoomUserInfoObj>& user);
    void OnUserLeave(uint64_t userId);
    void OnUserUpdateByUserID(uint64_t userId);
    void OnUserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user);
    void OnUserRight(uint64_t userId, uint8_t bUserRight);
    void onUserDataState(uint64_t userId, uint8_t bDataState);

private:
    void chatBecameImpossible();

    zmplatform::rx::Subject<std::shared_ptr<RoomUserInfoObj>> m_userEnter;
    zmplatform::rx::Subject<uint64_t> m_userLeave;
    zmplatform::rx::Subject<uint64_t> m_userUpdate;
    zmplatform::rx::Subject<std::pair<uint64_t, uint8_t>> m_userDataState;
    zmplatform::rx::Subject<Unit> m_userChatState;
    std::shared_ptr<SelectCommand> m_cellDidSelect;
    std::shared_ptr<BaseUser> m_selectUser;
    std::shared_ptr<ParticipantChatTarget> m_chatViewModel;
    bool m_isInConfParterView = false;
    int64_t m_entrance = 0;
    bool m_subscribed = false;
    // The hub and list subscriptions, ended with the view model.
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
