#include <gtest/gtest.h>

#include <cstring>

#include "meetingcore/records/ConfRecords.h"

namespace {

VideoChannel MakeChannel(uint8_t id, uint8_t state, const char* name) {
    VideoChannel ch;
    ch.bID = id;
    ch.bState = state;
    ch.nCapDevIndex = id * 10;
    ch.strName = name;
    ch.strExtName = std::string("ext-") + name;
    return ch;
}

}  // namespace

TEST(RoomRecords, RoomConfigStartsWithTheValuesOfAReplyThatOmitsThem) {
    RoomConfig c;
    for (uint8_t on : {c.bEnableWB, c.bEnableWEB, c.bEnableApp, c.bEnableMedia, c.bEnableChat, c.bEnableFile,
                       c.bEnableVote, c.bEnableAudio, c.bEnableVideo})
        EXPECT_EQ(on, 1);
    for (uint8_t off : {c.bEnableMultiVideo, c.bEnableDualDisp, c.bEnableAVMix, c.bWndMode}) EXPECT_EQ(off, 0);
    for (uint32_t count : {c.dwAudioBrdCount, c.dwVideoBrdCount, c.dwVideoRcvCountChair, c.dwVideoRcvCountAttender})
        EXPECT_EQ(count, 16u);
    EXPECT_EQ(c.dwVideoWidth, 720u);
    EXPECT_EQ(c.dwVideoHeight, 576u);
    EXPECT_EQ(c.dwVideoBitrate, 1000u);
    EXPECT_EQ(c.dwVideoFrameRate, 30u);
    EXPECT_EQ(c.dwMediaBitrate, 1000u);
}

TEST(RoomRecords, NewRecordsHoldZeroExceptTheirStatedDefaults) {
    RoomUserInfo u;
    EXPECT_EQ(u.TerminalType, zbmeeting::TERMINAL_DEFAULT);
    EXPECT_EQ(static_cast<int32_t>(u.TerminalType), 1);
    EXPECT_EQ(u.vclMgr.GetCurVirtualDev(), -1);
    EXPECT_EQ(u.vclMgr.GetChannelCount(), 0u);
    EXPECT_EQ(u.bVNCAudioID, 0);
    EXPECT_EQ(u.bEnableChat, 0);
    EXPECT_EQ(u.audioChannel.dwSourceID, 0u);
    EXPECT_TRUE(u.strNickName.empty());

    RoomInfo r;
    EXPECT_EQ(r.dwCompanyID, 0u);
    EXPECT_EQ(r.nVerifyMode, 0);
    EXPECT_TRUE(r.lsService.empty());
    RoomSrvInfo s;
    EXPECT_EQ(s.guidAV, GUID_NULL);
    EXPECT_EQ(s.guidWebDoc, GUID_NULL);

    CallUserInfo plain;
    EXPECT_EQ(plain.callStatus, CallUserInfo::CALL_NONE);
    EXPECT_EQ(plain.bSex, 0);
    EXPECT_EQ(plain.bOp, 0);

    CallUserInfo call("+86 10 1234");
    EXPECT_EQ(call.dwID, 0u);
    EXPECT_EQ(call.bSex, 2);
    EXPECT_EQ(call.strPhoneNumber, "+86 10 1234");
    EXPECT_EQ(static_cast<uint32_t>(call.callStatus), 800u);
    EXPECT_EQ(call.dwAccountID, 0u);
    EXPECT_EQ(call.dwUserID, 0u);
    EXPECT_EQ(call.dwVirtualUserID, 0u);
    EXPECT_EQ(call.bOnline, 1);
    EXPECT_EQ(call.bVirtualUser, 1);
    EXPECT_EQ(call.bOp, 1);
}

TEST(RoomRecords, OnlyConnectedCallingAndRingingCallsAreActive) {
    const struct {
        uint32_t status;
        bool active;
    } cases[] = {{800, false}, {801, true}, {802, true}, {803, false}, {804, true}, {805, false}, {810, false}};
    for (const auto& c : cases) EXPECT_EQ(CallUserInfo::IsActiveStatus(c.status), c.active) << c.status;
}

TEST(RoomUserCopies, CopyOwnsItsOwnChannelMap) {
    RoomUserInfo original;
    original.dwUserID = 7;
    original.strNickName = "Zhang";
    original.vclMgr.SetCurVirtualDev(3);
    original.vclMgr.AddChannel(MakeChannel(1, 2, "front"));
    original.vclMgr.AddChannel(MakeChannel(2, 1, "rear"));
    original.audioChannel.strName = "mic";

    RoomUserInfo copy = original;
    EXPECT_EQ(copy.vclMgr.GetCurVirtualDev(), 3);
    ASSERT_EQ(copy.vclMgr.GetChannelCount(), 2u);
    VideoChannel got;
    ASSERT_TRUE(copy.vclMgr.GetChannel(2, got));
    EXPECT_EQ(got.strName, "rear");
    EXPECT_EQ(got.strExtName, "ext-rear");

    copy.vclMgr.SetChannelState(1, 0);
    copy.vclMgr.RemoveChannel(2);
    copy.vclMgr.AddChannel(MakeChannel(9, 2, "new"));
    copy.vclMgr.SetCurVirtualDev(5);
    copy.audioChannel.strName = "other";

    EXPECT_EQ(original.vclMgr.GetChannelState(1), 2);
    EXPECT_EQ(original.vclMgr.GetChannelState(2), 1);
    EXPECT_EQ(original.vclMgr.GetChannelState(9), 255);
    EXPECT_EQ(original.vclMgr.GetCurVirtualDev(), 3);
    EXPECT_EQ(original.audioChannel.strName, "mic");

    // Assignment over a user with channels of its own replaces them whole.
    RoomUserInfo target;
    target.vclMgr.AddChannel(MakeChannel(4, 2, "stale"));
    target = original;
    EXPECT_EQ(target.vclMgr.GetChannelCount(), 2u);
    EXPECT_EQ(target.vclMgr.GetChannelState(4), 255);
    target.vclMgr.Clear();
    EXPECT_EQ(original.vclMgr.GetChannelCount(), 2u);
}

TEST(RoomRecords, GroupRoomAndRemoteParamsCopyDeep) {
    GroupRoomInfo g;
    g.mapUser[5] = GroupRoomUser{5, 3};
    GroupRoomInfo gc = g;
    gc.mapUser[5].bUserRight = 1;
    gc.mapUser[6] = GroupRoomUser{6, 2};
    EXPECT_EQ(g.mapUser.size(), 1u);
    EXPECT_EQ(g.mapUser[5].bUserRight, 3);

    RemoteVideoParam rv;
    RemoteVideoParamItem item;
    item.szCapDevice = L"Camera é";
    item.lsInput = {L"in1", L"in2"};
    rv.lsVideoParam.push_back(item);
    RemoteVideoParam rvc = rv;
    rvc.lsVideoParam.front().lsInput.clear();
    EXPECT_EQ(rv.lsVideoParam.front().lsInput.size(), 2u);
    EXPECT_EQ(rv.lsVideoParam.front().szCapDevice, L"Camera é");
}

TEST(ChatRecords, KeptMessageStillHasItsFont) {
    ChatMsgInfo kept;
    {
        ChatMsgInfo delivered;
        delivered.msg = "hello";
        tagLOGFONTA lf;
        lf.lfHeight = 14;
        lf.lfWeight = 400;
        std::strcpy(lf.lfFaceName, "Sans");
        delivered.font = lf;
        kept = delivered;
    }
    ASSERT_TRUE(kept.font);
    EXPECT_EQ(kept.font->lfHeight, 14);
    EXPECT_STREQ(kept.font->lfFaceName, "Sans");

    ChatMsgInfo none;
    EXPECT_FALSE(none.font);
}

TEST(MeetingProduct, MeetingTypeFollowsTheVideoBroadcastCount) {
    const struct {
        uint32_t brd;
        int type;
    } cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 0}, {16, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        RoomConfig rc;
        rc.dwVideoBrdCount = c.brd;
        EXPECT_EQ(MeetingProductUtil::GetMeetingType(rc), c.type) << c.brd;
    }
}

TEST(MeetingProduct, VideoLevelFollowsWidthThenHeight) {
    const struct {
        uint32_t w, h;
        int level;
    } cases[] = {
        {1920, 1080, 2}, {3840, 2160, 2}, {1920, 1079, 1}, {1919, 1080, 1}, {1280, 720, 1},
        {721, 400, 1},   {720, 577, 1},   {720, 576, 0},   {640, 480, 0},   {0, 0, 0},
        {320, 1080, 1},
    };
    for (const auto& c : cases) {
        RoomConfig rc;
        rc.dwVideoWidth = c.w;
        rc.dwVideoHeight = c.h;
        EXPECT_EQ(MeetingProductUtil::GetVideoLevel(rc), c.level) << c.w << "x" << c.h;
    }
}
