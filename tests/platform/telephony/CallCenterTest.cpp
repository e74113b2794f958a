// The telephony call centre: call events reach every live centre's handler on that centre's
// own queue, in order, with the calls under way kept; bad states and words are refused; a
// handler may report another call; a freed centre hears nothing more.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/telephony/CallCenter.h"

namespace {

using zmplatform::CallCenter;
using zmplatform::PhoneCall;

struct Heard {
    std::mutex lock;
    std::vector<std::string> events;
    std::atomic<bool> onOwnQueue{true};
};

std::shared_ptr<CallCenter> Listening(Heard& heard) {
    auto centre = CallCenter::make();
    std::weak_ptr<CallCenter> weak = centre;
    centre->setCallEventHandler([&heard, weak](const PhoneCall& call) {
        auto self = weak.lock();
        if (!self || !self->queue().isCurrent()) heard.onOwnQueue = false;
        std::lock_guard<std::mutex> guard(heard.lock);
        heard.events.push_back(call.callID + " " + std::to_string(call.callState));
    });
    return centre;
}

TEST(CallCenter, EveryCentreHearsEachCallInOrderOnItsOwnQueue) {
    Heard a, b;
    auto first = Listening(a);
    auto second = Listening(b);
    std::thread phone([] {
        for (const char* word : {"incoming", "connect"}) CallCenter::report("in-1", CallCenter::stateOfWord(word));
        CallCenter::report("out-2", CallCenter::stateOfWord("dial"));
    });
    phone.join();
    first->drain();
    second->drain();
    const std::vector<std::string> expected = {"in-1 1", "in-1 2", "out-2 0"};
    EXPECT_EQ(expected, a.events);
    EXPECT_EQ(expected, b.events);
    EXPECT_TRUE(a.onOwnQueue && b.onOwnQueue);
    ASSERT_EQ(2u, first->currentCalls().size());

    CallCenter::report("in-1", zmplatform::kCallStateDisconnected);
    first->drain();
    second->drain();  // its handler reads b: done before b goes
    ASSERT_EQ(1u, first->currentCalls().size());
    EXPECT_EQ("out-2", first->currentCalls()[0].callID);
}

TEST(CallCenter, BadStatesAndWordsAreRefusedAndAFreedCentreHearsNothing) {
    struct Row {
        const char* word;
        int64_t state;
    };
    for (const Row& row : {Row{"dial", 0}, Row{"incoming", 1}, Row{"connect", 2}, Row{"end", 3}, Row{"hangup", -1},
                           Row{"", -1}})
        EXPECT_EQ(row.state, CallCenter::stateOfWord(row.word)) << row.word;
    Heard heard;
    auto centre = Listening(heard);
    EXPECT_FALSE(CallCenter::report("x", 4));
    EXPECT_FALSE(CallCenter::report("x", -1));
    EXPECT_FALSE(CallCenter::report("", 1));
    centre->drain();
    EXPECT_TRUE(heard.events.empty());

    // A handler that reports the next step of its call itself.
    centre->setCallEventHandler([&heard](const PhoneCall& call) {
        {
            std::lock_guard<std::mutex> guard(heard.lock);
            heard.events.push_back(call.callID + " " + std::to_string(call.callState));
        }
        if (call.callState == zmplatform::kCallStateDialing) CallCenter::report(call.callID, zmplatform::kCallStateConnected);
    });
    CallCenter::report("c", zmplatform::kCallStateDialing);
    centre->drain();
    centre->drain();
    EXPECT_EQ((std::vector<std::string>{"c 0", "c 2"}), heard.events);

    std::weak_ptr<CallCenter> gone = centre;
    centre.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(CallCenter::report("c", zmplatform::kCallStateDisconnected)) << "nobody listening is no error";
}

}  // namespace
