// One company user as every contacts screen shows it: the user record, the favourite mark and
// the selection flag, the requests that add the user to or remove the user from the favourites
// group, and the order in which users are listed.
//
// The department tree, the user lists, the groups, search and the selection tray all hold the
// same objects, so isSelected and isCollection are single flags every screen sees.
//
// After the server accepted a favourites change the view model posts, on the default
// notification centre with itself as object, "kAddGroupUser" or "kRemoveGroupUser" followed
// by the decimal collectionGroupID ("kAddGroupUser12").
//
// Threads: made and ordered on any thread (the address book builds them off the main thread);
// the flags, addCollection and cancelCollection belong to the main thread, where the web
// bridge answers and the tips and notifications go out; the presence state may be set from any
// thread. The flags and the presence state are reactive properties (each with the lock of its
// own, never held while an observer runs, Subject.h); observers that touch views move to the
// main thread first. No other lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/records/WebRecords.h"
#include "platform/reactive/Subject.h"

class OnlineUserViewModel : public ZMViewModel {
public:
    using Completion = std::function<void(bool success)>;
    using List = std::vector<std::shared_ptr<OnlineUserViewModel>>;

    // create<OnlineUserViewModel>(record): isCollection and isSelected false, group 0.
    void initWith(std::shared_ptr<tagOnlineUserInfoObj> userInfo);

    const std::shared_ptr<tagOnlineUserInfoObj>& userInfo() const { return m_userInfo; }
    void setUserInfo(std::shared_ptr<tagOnlineUserInfoObj> userInfo) { m_userInfo = std::move(userInfo); }
    bool isCollection() const { return m_isCollection.get(); }
    void setIsCollection(bool on) { m_isCollection.set(on); }
    int32_t collectionGroupID() const { return m_collectionGroupID; }
    void setCollectionGroupID(int32_t id) { m_collectionGroupID = id; }
    bool isSelected() const { return m_isSelected.get(); }
    void setIsSelected(bool on) { m_isSelected.set(on); }
    // The presence state (0 offline, 1 in a meeting, 2 online) as last set here; starts from the
    // record's. setStatus writes the record too and may be called from any thread (the
    // presence answers come on the presence component's).
    uint64_t status() const { return m_status.get(); }
    void setStatus(uint64_t status);

    // The flags' observations: the current value first, then every assignment (also of an
    // equal value), on the assigning thread.
    zmplatform::rx::Signal<bool> isCollectionSignal() const { return m_isCollection.signal(); }
    zmplatform::rx::Signal<bool> isSelectedSignal() const { return m_isSelected.signal(); }
    zmplatform::rx::Signal<uint64_t> statusSignal() const { return m_status.signal(); }

    // Asks the server, through MeetingFrontManager::instance(), to add the user to (remove the
    // user from) the favourites group collectionGroupID. Accepted (nCode 1): the mark is set
    // (cleared), the notification posted, completion(true) called and the tip
    // "successfulCollection" ("cancelCollectionSuccess") shown. Refused: the server's message
    // is shown as it came (also when empty), or the text of "NetworkFailedMsg" when the call
    // ended without a record (also when the bridge did not take it and will not answer: the
    // web client not started or stopped); no answer within the bridge's time-out:
    // "TimeOutHint". Then completion(false), the mark unchanged, nothing posted. completion
    // runs exactly once and may be empty; the one exception is a sign-out while the request is
    // out (MeetingFrontManager::loginout drops every pending request unanswered), after which
    // neither the completion nor a tip comes.
    void addCollection(Completion completion);
    void cancelCollection(Completion completion);

    // The same objects in listing order: users with a sortId other than 0 first, the largest
    // first (negative ones after the positive ones), then the others in the sectioned order of
    // their nicknames (ZMSort.h). A user without a record counts as sortId 0 and no nickname.
    static List sortedByNickname(const List& users);

    // Where the tips go: by default a text tip over the key window (ZMAppHUD). Tests put their
    // own; empty restores the default.
    static void setTipPresenter(std::function<void(const std::string&)> presenter);
    // Shows a tip where the contacts tips go (the presenter above); the group list's deletion
    // uses it too.
    static void showTip(const std::string& text);

private:
    void changeCollection(bool add, Completion completion);

    std::shared_ptr<tagOnlineUserInfoObj> m_userInfo;
    zmplatform::rx::Property<bool> m_isCollection{false};
    int32_t m_collectionGroupID = 0;
    zmplatform::rx::Property<bool> m_isSelected{false};
    zmplatform::rx::Property<uint64_t> m_status{0};
};
