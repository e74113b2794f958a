#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "meetingcore/core/CallUserManager.h"

namespace {

CallUserInfo Call(uint32_t id, const char* phone, uint32_t status = CallUserInfo::CALL_CALLING) {
    CallUserInfo c(phone);
    c.dwID = id;
    c.callStatus = static_cast<CallUserInfo::CallUserStatus>(status);
    return c;
}

std::vector<uint32_t> Ids(const std::list<CallUserInfo>& calls) {
    std::vector<uint32_t> ids;
    for (const CallUserInfo& c : calls) ids.push_back(c.dwID);
    return ids;
}

}  // namespace

TEST(CallUsers, ACallAddedTwiceIsOneCallWithTwoIndexEntries) {
    CCallUserManager calls;
    calls.AddCallUser(Call(1, "100"));
    CallUserInfo updated = Call(1, "100", CallUserInfo::CALL_CONNECTED);
    updated.strNickName = "Zhang";
    calls.AddCallUser(updated);
    std::map<uint32_t, CallUserInfo> all;
    ASSERT_TRUE(calls.GetAllCallPhone(all));
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("Zhang", all[1].strNickName) << "every field overwritten";
    EXPECT_EQ(CallUserInfo::CALL_CONNECTED, all[1].callStatus);

    // One delete removes the call and one of the two entries; the other entry names an id that
    // is gone, so the number is calling no more.
    calls.DelCallUser(updated);
    EXPECT_FALSE(calls.IsHaveCallPhone());
    EXPECT_FALSE(calls.CheckIsCalling("100"));
    // The id comes back with another number: the leftover entry for "100" does not answer
    // with a call that holds "200".
    calls.AddCallUser(Call(1, "200"));
    CallUserInfo found;
    EXPECT_FALSE(calls.GetCallUserByPhone("100", found));
    EXPECT_FALSE(calls.CheckIsCalling("100"));
    ASSERT_TRUE(calls.GetCallUserByPhone("200", found));
    EXPECT_EQ(1u, found.dwID);
    EXPECT_TRUE(calls.CheckIsCalling("200"));
}

TEST(CallUsers, OnlyStates801802And804AreCalling) {
    const std::pair<uint32_t, bool> cases[] = {{800, false}, {801, true}, {802, true}, {803, false},
                                               {804, true},  {805, false}, {0, false}, {806, false}};
    for (auto [status, calling] : cases) {
        CCallUserManager calls;
        calls.AddCallUser(Call(3, "555", status));
        EXPECT_EQ(calling, calls.CheckIsCalling("555")) << status;
        EXPECT_FALSE(calls.CheckIsCalling("556"));
    }
}

// Two entries of a call list without ids (dwID 0) covered one after the other: the second
// replaces the first call, and the index still names the first number for it.
TEST(CallUsers, ALookupByNumberAnswersOnlyWithACallHoldingThatNumber) {
    CCallUserManager calls;
    calls.CoverCallUser(Call(0, "111", CallUserInfo::CALL_CONNECTED));
    calls.CoverCallUser(Call(0, "222", CallUserInfo::CALL_CONNECTED));
    CallUserInfo found;
    EXPECT_FALSE(calls.GetCallUserByPhone("111", found));
    EXPECT_FALSE(calls.CheckIsCalling("111"));
    ASSERT_TRUE(calls.GetCallUserByPhone("222", found));
    EXPECT_EQ("222", found.strPhoneNumber);
    EXPECT_TRUE(calls.CheckIsCalling("222"));
    // Of two calls on one number the first stored one answers; an inactive first one does not
    // hide an active second one.
    calls.AddCallUser(Call(5, "333", CallUserInfo::CALL_HANGUP));
    calls.AddCallUser(Call(6, "333", CallUserInfo::CALL_RINGING));
    ASSERT_TRUE(calls.GetCallUserByPhone("333", found));
    EXPECT_EQ(5u, found.dwID);
    EXPECT_TRUE(calls.CheckIsCalling("333"));
}

TEST(CallUsers, EachTestInKeepsOnlyTheEntriesOfItsOwnSet) {
    CCallUserManager calls;
    calls.AddNotInMeetingUser(1);
    calls.AddNotInMeetingUser(4);
    calls.AddCallHistoryUser(2);
    calls.AddCallHistoryUser(4);
    calls.AddCallingUser(3);
    const std::list<CallUserInfo> given{Call(4, "a"), Call(1, "b"), Call(2, "c"), Call(3, "d"), Call(4, "e")};
    struct Case {
        const char* set;
        int (ICallUserManager::*test)(std::list<CallUserInfo>&);
        std::vector<uint32_t> kept;
    } cases[] = {
        {"not in meeting", &ICallUserManager::TestInNotInMeetingUserList, {4, 1, 4}},
        {"history", &ICallUserManager::TestInHistoryUserList, {4, 2, 4}},
        {"calling", &ICallUserManager::TestInCallingUserList, {3}},
    };
    for (const Case& c : cases) {
        std::list<CallUserInfo> list = given;
        EXPECT_EQ(1, (calls.*c.test)(list));
        EXPECT_EQ(c.kept, Ids(list)) << c.set;
    }
    // Deleting a call takes its id out of the calling and history sets, not the other one.
    calls.DelCallUser(Call(4, "x"));
    calls.DelCallUser(Call(3, "x"));
    std::list<CallUserInfo> list = given;
    calls.TestInHistoryUserList(list);
    EXPECT_EQ((std::vector<uint32_t>{2}), Ids(list));
    list = given;
    calls.TestInNotInMeetingUserList(list);
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 4}), Ids(list));
    list = given;
    calls.TestInCallingUserList(list);
    EXPECT_TRUE(list.empty());
}

TEST(CallUsers, LookupsByIdAndVirtualId) {
    CCallUserManager calls;
    CallUserInfo zeroVirtual = Call(7, "700");
    zeroVirtual.dwVirtualUserID = 0;
    CallUserInfo virtualOnly = Call(0, "800");
    virtualOnly.dwVirtualUserID = 55;
    CallUserInfo withVirtual = Call(9, "900");
    withVirtual.dwVirtualUserID = 66;
    for (const CallUserInfo& c : {zeroVirtual, virtualOnly, withVirtual}) calls.AddCallUser(c);

    CallUserInfo found = Call(42, "untouched");
    EXPECT_FALSE(calls.GetCallUserByVirtualUserID(0, found)) << "a call with virtual id 0 exists, yet 0 names none";
    EXPECT_EQ(42u, found.dwID);
    ASSERT_TRUE(calls.GetCallUserByVirtualUserID(66, found));
    EXPECT_EQ(9u, found.dwID);
    EXPECT_FALSE(calls.GetCallUserByVirtualUserID(55, found)) << "found, but the call has no id";
    EXPECT_EQ("800", found.strPhoneNumber);
    EXPECT_FALSE(calls.GetCallUserByVirtualUserID(77, found));

    EXPECT_FALSE(calls.GetCallUserByCallID(0, found)) << "id 0 names no call, though one is stored";
    ASSERT_TRUE(calls.GetCallUserByCallID(7, found));
    EXPECT_EQ("700", found.strPhoneNumber);
    EXPECT_FALSE(calls.GetCallUserByCallID(8, found));
}

TEST(CallUsers, QueuesHandOutIdsInOrderAndEmptyOnesLeaveTheArgument) {
    CCallUserManager calls;
    uint32_t id = 99;
    EXPECT_FALSE(calls.ReadCallList(id));
    EXPECT_FALSE(calls.ReadHangupList(id));
    EXPECT_EQ(99u, id);
    calls.WriteCallList({3, 1});
    calls.WriteCallList({2});
    calls.WriteHangupList({8});
    for (uint32_t expected : {3u, 1u, 2u}) {
        ASSERT_TRUE(calls.ReadCallList(id));
        EXPECT_EQ(expected, id);
    }
    EXPECT_FALSE(calls.ReadCallList(id));
    EXPECT_EQ(2u, id);

    // Clear keeps the queues, Init empties them.
    calls.WriteCallList({4});
    calls.Clear();
    ASSERT_TRUE(calls.ReadHangupList(id));
    EXPECT_EQ(8u, id);
    calls.Init();
    EXPECT_FALSE(calls.ReadCallList(id));
}

TEST(CallUsers, StateChangesCopyTheStoredCallBack) {
    CCallUserManager calls;
    EXPECT_FALSE(calls.IsHaveCallPhone());
    CallUserInfo stored = Call(1, "100", CallUserInfo::CALL_CALLING);
    stored.dwUserID = 501;
    stored.strNickName = "before";
    calls.AddCallUser(stored);

    CallUserInfo arg = Call(1, "other");
    ASSERT_TRUE(calls.ModifyCallUserStatus(arg, CallUserInfo::CALL_CONNECTED));
    EXPECT_EQ("100", arg.strPhoneNumber) << "the whole stored call comes back";
    EXPECT_EQ(CallUserInfo::CALL_CONNECTED, arg.callStatus);
    ASSERT_TRUE(calls.ModifyCallUserOperateStatus(arg, 2));
    EXPECT_EQ(2, arg.bOp);
    CallUserInfo unknown = Call(9, "900");
    EXPECT_FALSE(calls.ModifyCallUserStatus(unknown, CallUserInfo::CALL_CONNECTED));
    EXPECT_FALSE(calls.ModifyCallUserOperateStatus(unknown, 2));
    EXPECT_EQ("900", unknown.strPhoneNumber);
    EXPECT_FALSE(calls.ModifyCallUserStatus(9, CallUserInfo::CALL_CONNECTED));

    // The name changes only while the call is active; the answer is always 0.
    EXPECT_EQ(0, calls.ModifyCallUserInfo(1, "during", 1));
    calls.ModifyCallUserStatus(1, CallUserInfo::CALL_REFUSED);
    EXPECT_EQ(0, calls.ModifyCallUserInfo(1, "after", 0));
    CallUserInfo found;
    calls.GetCallUserByCallID(1, found);
    EXPECT_EQ("during", found.strNickName);
    EXPECT_EQ(1, found.bSex);

    // A merge keeps the stored user id and takes everything else.
    CallUserInfo merged = Call(1, "101", CallUserInfo::CALL_RINGING);
    merged.dwUserID = 0;
    ASSERT_TRUE(calls.MergeCallUser(merged));
    EXPECT_EQ(501u, merged.dwUserID);
    calls.GetCallUserByCallID(1, found);
    EXPECT_EQ("101", found.strPhoneNumber);
    EXPECT_EQ(501u, found.dwUserID);
    CallUserInfo missing = Call(2, "x");
    EXPECT_FALSE(calls.MergeCallUser(missing));

    EXPECT_TRUE(calls.TestCallUserSatus(found, CallUserInfo::CALL_RINGING));
    std::list<CallUserInfo> list{Call(1, "a", 801), Call(2, "b", 804), Call(3, "c", 801)};
    EXPECT_TRUE(calls.TestCallUserSatus(list, 801));
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), Ids(list));
    EXPECT_FALSE(calls.TestCallUserSatus(list, 805));
    EXPECT_TRUE(list.empty());
}

TEST(CallUsers, RestoreListAndHistoryLimit) {
    CCallUserManager calls;
    EXPECT_FALSE(calls.AddRestoreCallList({}));
    EXPECT_TRUE(calls.AddRestoreCallList({Call(1, "a"), Call(2, "b")}));
    calls.AddRestoreCallList({Call(3, "c")});
    calls.Init();  // the restore list outlives Init and Clear
    std::list<CallUserInfo> restore;
    calls.GetRestoreCallList(restore);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), Ids(restore));
    calls.ClearRestoreCallList();
    calls.GetRestoreCallList(restore);
    EXPECT_TRUE(restore.empty());
    calls.SetMaxHistoryUser(20);
    EXPECT_EQ(20u, calls.GetMaxHistoryUser());
}
