// The recorded-file lists against the fake meeting service: the page-screen fixture (the app
// over the sim, a navigation controller in the window, every page address known) with "alice"
// signed in to the sim's web API, and helpers that read what the sim received.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "platform/reactive/Signal.h"
#include "tests/Classes/Base/WebPageFixture.h"
#include "tests/support/TextWarmUp.h"

namespace zmtest {

class RecordFilesOnTheSim : public WebPageOnTheSim {
protected:
    void SetUp() override {
        // The lists measure text: have pango's set-up threads come and go before the harness
        // counts the process's threads.
        WarmUpTextOnce();
        WebPageOnTheSim::SetUp();
        if (HasFatalFailure()) return;
        MeetingFrontService& service = MeetingFrontService::instance();
        for (zmplatform::rx::Signal<zmplatform::rx::Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            bool ready = false;
            std::optional<zmplatform::Error> failed;
            auto watch = stage.subscribe(nullptr, [&](const zmplatform::Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        int signedIn = 0;
        ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                             [&](uint32_t, bool, int64_t) { ++signedIn; }),
                  0);
        ASSERT_TRUE(settle([&] { return signedIn == 1; }));
        // The sign-in's own token request may reach the sim after the sign-in answered.
        ASSERT_TRUE(settle([&] { return Count("OAUTH_GET_TOKEN") == 1; }));
        knowPageAddresses();
    }

    std::string Received() { return sim.command("received web"); }
    int Count(const std::string& what) {
        const std::string text = Received();
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    // The bodies of the requests of an API key the sim received, in order.
    std::vector<zmplatform::Value> Bodies(const std::string& key) {
        std::vector<zmplatform::Value> bodies;
        const std::string answer = Received();
        auto list = zmplatform::Value::fromJson(answer.size() > 3 ? answer.substr(3) : "[]");
        if (!list) return bodies;
        for (const zmplatform::Value& r : list->asArray()) {
            if (r.toJson().value_or("").find(key) == std::string::npos) continue;
            bodies.push_back(zmplatform::Value::fromJson(r["body"].asText()).value_or(zmplatform::Value()));
        }
        return bodies;
    }
};

}  // namespace zmtest
