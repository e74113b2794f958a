#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/replaykit/RPSystemBroadcastPickerView.h"
#include "platform/video/PlatformInfo.h"

namespace {

using namespace zmplatform;
using Picker = RPSystemBroadcastPickerView;

class BroadcastPicker : public ::testing::Test {
protected:
    void TearDown() override {
        Picker::setBroadcastRequestHook(nullptr);
        Picker::clearRequests();
        PlatformInfo::shared().reset();
    }
};

// The button reacts to the event the system's picker reacts to on each version, and to no
// other; each reaction carries the picker's settings to the hook.
TEST_F(BroadcastPicker, TheButtonReactsToTheVersionsEventOnly) {
    struct Case {
        const char* version;
        unsigned reacts;
        unsigned ignored;
    } cases[] = {{"13.0", UIControlEventTouchUpInside, UIControlEventTouchDown},
                 {"16.4", UIControlEventTouchUpInside, UIControlEventTouchDown},
                 {"12.1", UIControlEventTouchDown, UIControlEventTouchUpInside},
                 {"12.0", UIControlEventTouchDown, UIControlEventTouchUpInside}};
    std::vector<Picker::Request> heard;
    Picker::setBroadcastRequestHook([&](const Picker::Request& r) { heard.push_back(r); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        PlatformInfo::shared().setSystemVersion(c.version);
        heard.clear();
        Picker::clearRequests();
        auto picker = make<Picker>();
        picker->setPreferredExtension("org.example.app.QVTHostVnc");
        picker->setShowsMicrophoneButton(false);
        ASSERT_TRUE(picker->button());
        EXPECT_EQ(picker.get(), picker->button()->superview());
        EXPECT_FALSE(picker->button()->subviews().empty());
        picker->button()->sendActionsForControlEvents(c.ignored);
        EXPECT_TRUE(heard.empty());
        picker->button()->sendActionsForControlEvents(c.reacts);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ("org.example.app.QVTHostVnc", heard[0].preferredExtension);
        EXPECT_FALSE(heard[0].showsMicrophoneButton);
        EXPECT_EQ(c.reacts, heard[0].controlEvent);
        ASSERT_EQ(1u, Picker::requests().size());
    }
}

TEST_F(BroadcastPicker, WithoutAHookRequestsAreRecordedOnly) {
    PlatformInfo::shared().setSystemVersion("14.2");
    auto picker = make<Picker>();
    EXPECT_TRUE(picker->showsMicrophoneButton());
    EXPECT_EQ("", picker->preferredExtension());
    picker->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    picker->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(2u, Picker::requests().size());
    EXPECT_TRUE(Picker::requests()[1].showsMicrophoneButton);
    // A hook may uninstall itself while it runs.
    int calls = 0;
    Picker::setBroadcastRequestHook([&](const Picker::Request&) {
        ++calls;
        Picker::setBroadcastRequestHook(nullptr);
    });
    picker->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    picker->button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(4u, Picker::requests().size());
}

}  // namespace
