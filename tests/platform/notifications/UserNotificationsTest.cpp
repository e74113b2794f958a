#include <gtest/gtest.h>

#include "platform/notifications/UserNotifications.h"

using namespace zmplatform;

namespace {

class UserNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { center.reset(); }
    void TearDown() override { center.reset(); }
    UNUserNotificationCenter& center = UNUserNotificationCenter::currentNotificationCenter();
};

// The authorisation answers with its setting and is recorded; requests are refused while it
// is refused, kept by identifier otherwise; a delivered one shows its banner until the
// delivered ones are removed.
TEST_F(UserNotificationsTest, AuthorisationRequestsDeliveryAndRemoval) {
    const unsigned all = UNAuthorizationOptionAlert | UNAuthorizationOptionBadge | UNAuthorizationOptionSound;
    bool answer = true;
    center.setAuthorizationGranted(false);
    center.requestAuthorizationWithOptions(all, [&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer);
    EXPECT_FALSE(center.addNotificationRequest({"rollcall", "Roll call", "Please sign in", 60}));

    center.setAuthorizationGranted(true);
    center.requestAuthorizationWithOptions(all, [&](bool granted) { answer = granted; });
    EXPECT_TRUE(answer);
    EXPECT_EQ(center.authorizationRequests(), (std::vector<unsigned>{all, all}));

    EXPECT_FALSE(center.addNotificationRequest({"", "no id", "", 0}));
    EXPECT_TRUE(center.addNotificationRequest({"rollcall", "Roll call", "old", 60}));
    EXPECT_TRUE(center.addNotificationRequest({"rollcall", "Roll call", "Please sign in", 60}));
    ASSERT_EQ(center.pendingNotificationRequests().size(), 1u);
    EXPECT_FALSE(center.deliver("unknown"));
    ASSERT_TRUE(center.deliver("rollcall"));
    EXPECT_TRUE(center.pendingNotificationRequests().empty());
    ASSERT_EQ(center.deliveredNotifications().size(), 1u);
    EXPECT_EQ(center.bannerText(), "Roll call: Please sign in");

    center.removeAllDeliveredNotifications();
    EXPECT_TRUE(center.deliveredNotifications().empty());
    EXPECT_EQ(center.bannerText(), "");
}

TEST_F(UserNotificationsTest, LegacyScheduledNotificationsAreCancelledTogether) {
    LegacyLocalNotifications& legacy = LegacyLocalNotifications::shared();
    legacy.reset();
    legacy.registerUserNotificationSettings(UNAuthorizationOptionAlert);
    legacy.scheduleLocalNotification({"a", "A", "", 5});
    legacy.scheduleLocalNotification({"b", "B", "", 9});
    EXPECT_EQ(legacy.scheduledLocalNotifications().size(), 2u);
    legacy.cancelAllLocalNotifications();
    EXPECT_TRUE(legacy.scheduledLocalNotifications().empty());
    EXPECT_EQ(legacy.registeredTypes(), unsigned(UNAuthorizationOptionAlert));
    legacy.reset();
}

}  // namespace
