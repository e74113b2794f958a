// What the conference protocol relies on in the core's facade: the step collection and the
// cached join type.
#include <gtest/gtest.h>

#include "meetingcore/core/ConfDataContainer.h"

namespace {

using meetingcore::StepResult;
using meetingcore::StepResultCollect;

TEST(StepResultCollectTest, CompletesOnlyStepsThatWereStartedOrAdded) {
    StepResultCollect steps;
    StepResult result;

    steps.StepComplete(meetingcore::STEP_FRONT_USER, 5);
    EXPECT_FALSE(steps.GetStep(meetingcore::STEP_FRONT_USER, result));

    steps.StepStart(meetingcore::STEP_FRONT_USER);
    steps.StepComplete(meetingcore::STEP_FRONT_USER, 8457);
    ASSERT_TRUE(steps.GetStep(meetingcore::STEP_FRONT_USER, result));
    EXPECT_EQ(8457, result.result);
    EXPECT_GT(result.start.sec, 0);
    EXPECT_GE(result.end.sec, result.start.sec);

    // A restart clears the previous result and end.
    steps.StepStart(meetingcore::STEP_FRONT_USER);
    ASSERT_TRUE(steps.GetStep(meetingcore::STEP_FRONT_USER, result));
    EXPECT_EQ(0, result.result);
    EXPECT_EQ(0, result.end.sec);

    EXPECT_TRUE(steps.AddStep(meetingcore::STEP_MEDIA));
    EXPECT_FALSE(steps.AddStep(meetingcore::STEP_MEDIA));
    steps.StepComplete(meetingcore::STEP_MEDIA, -1);
    ASSERT_TRUE(steps.GetStep(meetingcore::STEP_MEDIA, result));
    EXPECT_EQ(-1, result.result);
}

TEST(StepResultCollectTest, DisabledCollectorRecordsNothing) {
    StepResultCollect steps;
    steps.AddStep(meetingcore::STEP_MEETING_LOGIN);
    steps.Enable(false);
    steps.StepStart(meetingcore::STEP_FRONT_ROOM);
    steps.StepComplete(meetingcore::STEP_MEETING_LOGIN, 3);
    StepResult result;
    EXPECT_FALSE(steps.GetStep(meetingcore::STEP_FRONT_ROOM, result));
    ASSERT_TRUE(steps.GetStep(meetingcore::STEP_MEETING_LOGIN, result));
    EXPECT_EQ(0, result.result);
}

TEST(StepResultCollectTest, StepNames) {
    EXPECT_STREQ("front_user", StepResultCollect::GetStepName(meetingcore::STEP_FRONT_USER));
    EXPECT_STREQ("whieteboard", StepResultCollect::GetStepName(meetingcore::STEP_WHITEBOARD));
    EXPECT_STREQ("local_video", StepResultCollect::GetStepName(16));
    EXPECT_EQ(nullptr, StepResultCollect::GetStepName(17));
    EXPECT_EQ(nullptr, StepResultCollect::GetStepName(-1));
}

TEST(ConfDataContainerTest, SingleInstanceKeepsJoinTypeAndSessions) {
    CConfDataContainer& container = CConfDataContainer::getInstance();
    EXPECT_EQ(&container, &CConfDataContainer::getInstance());
    LoginParam param;
    param.nJoinType = 7;
    param.strLoginAddrLink = "tcp:127.0.0.1:1089";
    container.SetLoginInfoToCache(param);
    EXPECT_EQ(7, container.GetJoinRoomType());
    LoginParam out;
    container.GetLoginInfoFromCache(&out);
    EXPECT_EQ("tcp:127.0.0.1:1089", out.strLoginAddrLink);
    container.GetLoginInfoFromCache(nullptr);

    container.SetMainRoomSessionID(12);
    EXPECT_EQ(12, container.GetMainRoomSessionID());
    container.SetMainRoomSessionID(0);
}

}  // namespace
