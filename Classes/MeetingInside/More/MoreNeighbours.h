// What the More page reaches of the address book and of contact calls, installed by those
// screens when they come (until then nothing is installed and the rows that need them do
// nothing):
//   - the address book's selection screen, presented modally over a screen in a selection mode
//     (1: invite users), answering the selected entries, each with its user information;
//   - the running call's view model's addition of users to the current instant meeting.
//
// Any thread may install; each function is copied under a lock of its own and called without
// it, on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/UIViewController.h"

struct MoreSelectedContact {
    zmplatform::Value userInfo;
};

struct MoreNeighbours {
    using SelectResult = std::function<void(const std::vector<MoreSelectedContact>& selected)>;
    // ContactsViewController's presentSelectUserViewControllerFromViewController:ContanctsMode:SelectResult:
    std::function<void(const zmplatform::UIViewControllerRef& from, int64_t mode, SelectResult result)> presentSelectUsers;
    // ZMContactCallViewModel's addMeetingUserWithUserList: of the application delegate's call view model.
    std::function<void(const std::vector<zmplatform::Value>& users)> addMeetingUsers;

    static void install(MoreNeighbours neighbours);
    static MoreNeighbours installed();
};
