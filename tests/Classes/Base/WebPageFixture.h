// The page screens against the fake meeting service: the app started over the sim, the front
// service aimed at it (no page addresses known yet), a navigation controller with a plain
// first screen as the window's root, and helpers that run scripts in a screen's page and read
// what the sim served.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/WebPage/ZMWebViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/uikit/UIViewController.h"
#include "tests/support/AppTestHarness.h"

namespace zmtest {

class WebPageOnTheSim : public AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        service.h5AddressDict.clear();
        home = zmplatform::make<zmplatform::UIViewController>();
        nav = zmplatform::make<zmplatform::UINavigationController>(home);
        window->setRootViewController(nav);
        runUntilIdle();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        home.reset();
        runUntilIdle();
        MeetingFrontService::instance().h5AddressDict.clear();
        FrontServiceStageHost::setWebApiHooks({});
        AppTestHarness::TearDown();
    }

    std::string pageUrl(const std::string& page) const {
        return "http://127.0.0.1:" + std::to_string(sim.port("web")) + "/h5/" + page + ".html";
    }
    // Every page's address known, as after a sign-in.
    void knowPageAddresses() {
        for (const char* page : {"register", "createMeeting", "meetingDetail", "fileShare"})
            MeetingFrontService::instance().h5AddressDict[page] = pageUrl(page);
    }
    void show(const std::shared_ptr<ZMWebViewController>& screen) {
        nav->pushViewController(screen, false);
        runUntilIdle();
    }
    // The screen's page finished loading (its progress reached 1).
    bool loaded(ZMWebViewController& screen) {
        return settle([&] { return screen.webView()->estimatedProgress() == 1.0 && !screen.webView()->isLoading(); });
    }
    // Runs script in the screen's page; its value (null on error, with a failure).
    // The answer lives as long as the evaluation: one that comes after the wait gave up (a slow
    // sanitizer build on a loaded machine) finds it still there.
    zmplatform::Value eval(ZMWebViewController& screen, const std::string& script) {
        struct Answer {
            bool done = false;
            zmplatform::Value value;
        };
        auto answer = std::make_shared<Answer>();
        screen.webView()->evaluateJavaScript(script, [answer, script](const zmplatform::Value& v, const std::optional<zmplatform::Error>& e) {
            if (e) ADD_FAILURE() << script << ": " << e->localizedDescription();
            answer->value = v;
            answer->done = true;
        });
        EXPECT_TRUE(settle([answer] { return answer->done; }, std::chrono::seconds(60))) << script;
        return answer->value;
    }
    // How many times the sim served path (and in which order it got the requests).
    std::vector<std::string> webPaths() {
        std::string answer = sim.command("received web");
        EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
        std::vector<std::string> paths;
        auto list = zmplatform::Value::fromJson(answer.size() > 3 ? answer.substr(3) : "[]");
        if (list)
            for (const zmplatform::Value& r : list->asArray()) paths.push_back(r["path"].asText());
        return paths;
    }
    size_t served(const std::string& page) {
        size_t n = 0;
        for (const std::string& p : webPaths()) n += p == "/h5/" + page + ".html";
        return n;
    }
    bool failedViewShown(ZMWebViewController& screen) {
        return !screen.loadFailedView()->isHidden() && screen.webView()->isHidden() && screen.progressView()->isHidden();
    }

    std::shared_ptr<zmplatform::UIViewController> home;
    std::shared_ptr<zmplatform::UINavigationController> nav;
};

}  // namespace zmtest
