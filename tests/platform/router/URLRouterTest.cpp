#include <gtest/gtest.h>

#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/router/URLRouter.h"

using zmplatform::URLRouter;

namespace {

// Patterns against routes: whether they match and with which named values.
TEST(URLRouterTest, MatchesNamedSegmentsAndOptionalGroups) {
    struct Case {
        const char* pattern;
        const char* route;
        bool matches;
        URLRouter::Parameters values;
    } cases[] = {
        {"/push/:viewModel", "/push/MainViewModel", true, {{"viewModel", "MainViewModel"}}},
        {"/push/:viewModel", "/push", false, {}},
        {"/push/:viewModel", "/push/A/B", false, {}},
        {"/push/:viewModel", "/pop/A", false, {}},
        {"/pop", "/pop", true, {}},
        {"/pop", "/popToRoot", false, {}},
        {"/push/:storybard/:identifier/:viewModel(/:data)", "/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel/abc",
         true, {{"storybard", "RoomList"}, {"identifier", "EditRoomInfoVC"}, {"viewModel", "EditRoomInfoViewModel"}, {"data", "abc"}}},
        {"/push/:storybard/:identifier/:viewModel(/:data)", "/push/RoomList/EditRoomInfoVC/EditRoomInfoViewModel",
         true, {{"storybard", "RoomList"}, {"identifier", "EditRoomInfoVC"}, {"viewModel", "EditRoomInfoViewModel"}}},
        // taken as they are: no escapes decoded, no empty or ".." segment
        {"/push/:viewModel", "/push/Main%2FViewModel", true, {{"viewModel", "Main%2FViewModel"}}},
        {"/push/:viewModel", "/push/..", false, {}},
        {"/push/:viewModel", "/push//", false, {}},
        {"/push/:viewModel", "push/Main", false, {}},
    };
    for (const Case& c : cases) {
        URLRouter::Parameters values;
        EXPECT_EQ(URLRouter::match(c.pattern, c.route, values), c.matches) << c.pattern << " " << c.route;
        if (c.matches) EXPECT_EQ(values, c.values) << c.pattern << " " << c.route;
    }
    URLRouter::Parameters values;
    EXPECT_FALSE(URLRouter::match("/push/:viewModel", "/push/" + std::string(2048, 'a'), values));
}

// Patterns are tried in the order they were added; a handler that declines lets the next
// matching one try; a pattern added twice keeps the first handler.
TEST(URLRouterTest, RoutesInRegistrationOrderAndFallsThroughOnDecline) {
    URLRouter router;
    std::vector<std::string> calls;
    ASSERT_TRUE(router.addRoute("/push/:viewModel", [&](const URLRouter::Parameters& p) {
        calls.push_back("first " + p.at("viewModel"));
        return p.at("viewModel") != "Declined";
    }));
    ASSERT_TRUE(router.addRoute("/push/:other", [&](const URLRouter::Parameters& p) {
        calls.push_back("second " + p.at("other"));
        return true;
    }));
    EXPECT_FALSE(router.addRoute("/push/:viewModel", [&](const URLRouter::Parameters&) {
        calls.push_back("replacement");
        return true;
    }));
    EXPECT_FALSE(router.addRoute("/bad(/:open", [](const URLRouter::Parameters&) { return true; }));
    EXPECT_FALSE(router.addRoute("no-slash", [](const URLRouter::Parameters&) { return true; }));
    EXPECT_FALSE(router.addRoute("/empty-handler", nullptr));

    EXPECT_TRUE(router.routeURL("/push/Main"));
    EXPECT_TRUE(router.routeURL("/push/Declined"));
    EXPECT_TRUE(router.routeURL("kaldomeeting://host/push/FromUrl?x=1"));
    EXPECT_FALSE(router.routeURL("/nothing/here"));
    EXPECT_FALSE(router.routeURL("/push/" + std::string(2048, 'x')));
    EXPECT_EQ(calls, (std::vector<std::string>{"first Main", "first Declined", "second Declined", "first FromUrl"}));
    EXPECT_EQ(router.patterns(), (std::vector<std::string>{"/push/:viewModel", "/push/:other"}));
}

// Only a scheme at the start makes the text a URL: an address inside the route, its query or
// its fragment never picks the route that is opened.
TEST(URLRouterTest, AddressesInsideARouteDoNotSteerIt) {
    URLRouter router;
    std::vector<std::string> calls;
    ASSERT_TRUE(router.addRoute("/push/:viewModel", [&](const URLRouter::Parameters& p) {
        calls.push_back("push " + p.at("viewModel"));
        return true;
    }));
    ASSERT_TRUE(router.addRoute("/pop", [&](const URLRouter::Parameters&) {
        calls.push_back("pop");
        return true;
    }));
    struct Case {
        std::string route;
        bool handled;
        std::string call;
    } cases[] = {
        {"/push/A?next=kaldomeeting://host/pop", true, "push A"},
        {"/push/A#kaldomeeting://host/pop", true, "push A"},
        {"kaldomeeting://host/push/B?back=http://x/pop", true, "push B"},
        {"kaldo-meeting.2+x://host/push/C", true, "push C"},
        {"/x://host/pop", false, ""},
        {"push/D://host/pop", false, ""},
        {"://host/pop", false, ""},
        {"9app://host/pop", false, ""},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(router.routeURL(c.route), c.handled) << c.route;
        EXPECT_EQ(calls, c.handled ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.route;
    }
}

// A handler may add routes and route again (no lock is held while it runs), and routes opened
// on other threads while patterns are added find a consistent table.
TEST(URLRouterTest, HandlersMayReenterAndThreadsMayRouteWhileAdding) {
    URLRouter router;
    int inner = 0;
    router.addRoute("/outer", [&](const URLRouter::Parameters&) {
        router.addRoute("/inner", [&](const URLRouter::Parameters&) { return ++inner > 0; });
        return router.routeURL("/inner");
    });
    EXPECT_TRUE(router.routeURL("/outer"));
    EXPECT_EQ(inner, 1);

    std::atomic<int> handled{0};
    std::thread adder([&] {
        for (int i = 0; i < 200; ++i)
            router.addRoute("/n" + std::to_string(i), [&](const URLRouter::Parameters&) { return ++handled > 0; });
    });
    std::thread user([&] {
        for (int i = 0; i < 200; ++i) router.routeURL("/outer");
    });
    adder.join();
    user.join();
    EXPECT_EQ(inner, 201);
    EXPECT_TRUE(router.routeURL("/n199"));
    EXPECT_EQ(router.patterns().size(), 202u);
}

}  // namespace
