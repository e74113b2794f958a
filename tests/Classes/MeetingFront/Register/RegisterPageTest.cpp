// Sign-up on the sim's registration page: the init data it gets, the account it hands back,
// the links it may open.
#include <gtest/gtest.h>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/Register/RegisterViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/Base/WebPageFixture.h"

namespace {

using namespace zmplatform;

class RegisterPage : public zmtest::WebPageOnTheSim {
protected:
    void SetUp() override {
        zmtest::WebPageOnTheSim::SetUp();
        if (HasFatalFailure()) return;
        knowPageAddresses();
        UIApplication::sharedApplication().setSystemURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        UIApplication::sharedApplication().setSystemURLOpener(nullptr);
        zmtest::WebPageOnTheSim::TearDown();
    }
    // The registration page shown and ready (it got its init data).
    std::shared_ptr<RegisterViewController> ShowRegister(RegisterViewController::SuccessBlock block) {
        auto screen = RegisterViewController::initWithBlock(std::move(block));
        show(screen);
        EXPECT_TRUE(loaded(*screen));
        EXPECT_TRUE(settle([&] { return screen->webView()->title() == "Register (ready)"; }));
        return screen;
    }
    std::vector<std::string> opened;
};

TEST_F(RegisterPage, TheInitDataCarriesTheClientsRegistrationFields) {
    UserDefaults::standard().set("CFBundleVersion", Value(std::string("2024.7")));
    auto screen = ShowRegister(nullptr);
    Value answer = eval(*screen, "lastMessage()");
    EXPECT_EQ(answer["page"].asText(), "register");
    EXPECT_EQ(answer["identity"].asText(), "initPage");
    EXPECT_EQ(answer["type"].asInt(), 0);
    const Value& data = answer["data"];
    EXPECT_EQ(data["clientVersion"].asText(), "2024.7");
    EXPECT_EQ(data["clientSource"].asText(), "iOS");
    EXPECT_EQ(data["agentCode"].asText(), MeetingManagerAdaptor::instance().getChannelCode());
    EXPECT_FALSE(data["agentCode"].asText().empty());
    for (const char* key : {"interfaceDomain", "oauthVerify", "language"}) EXPECT_NE(data.find(key), nullptr) << key;
    EXPECT_EQ(data["oauthVerify"].asText().rfind("Basic ", 0), 0u);
}

TEST_F(RegisterPage, ANewAccountIsHandedBackOnceAndThePageGoes) {
    struct Call {
        std::optional<std::string> user, password;
    };
    struct Case {
        const char* script;
        std::optional<std::string> user, password;
    };
    const Case cases[] = {
        {"finishRegistration('alice', 'pa\"ss'); finishRegistration('bob', 'other')", "alice", "pa\"ss"},
        {"post('registSuccess', null)", std::nullopt, std::nullopt},
        {"post('registSuccess', {userName: 'carol'})", "carol", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Call> calls;
        auto screen = ShowRegister([&](const std::optional<std::string>& user, const std::optional<std::string>& password) {
            calls.push_back({user, password});
        });
        eval(*screen, c.script);
        ASSERT_TRUE(settle([&] { return nav->topViewController() == home.get(); }));
        loop->RunUntilIdle();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].user, c.user);
        EXPECT_EQ(calls[0].password, c.password);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

TEST_F(RegisterPage, OnlyWebLinksLeaveTheApp) {
    auto screen = ShowRegister(nullptr);
    eval(*screen, "openLink('javascript:alert(1)'); openLink('tel:123'); openLink('https://example.test/terms');"
                  "openLink(''); post('openUrl', null); post('echo', 'marker')");
    ASSERT_TRUE(settle([&] { return !opened.empty(); }));
    loop->RunUntilIdle();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/terms"}));
    EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(RegisterPage, AHelpLinkForAnotherWindowOpensInThePageView) {
    auto screen = ShowRegister(nullptr);
    ASSERT_TRUE(screen->webView()->activateLink("Help"));
    ASSERT_TRUE(settle([&] { return screen->webView()->title() == "Help" && !screen->webView()->isLoading(); }));
    EXPECT_EQ(screen->webView()->URL(), "http://127.0.0.1:" + std::to_string(sim.port("web")) + "/h5/help.html");
}

}  // namespace
