// The Bluetooth stand-in: each live central manager hears the radio's state once after it is
// made and at each change, on its own queue; a setting to the same state is no change; states
// outside 0-5 and unknown words are refused; a manager that is gone hears nothing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/corebluetooth/CBCentralManager.h"
#include "platform/dispatch/Dispatch.h"

namespace {

using namespace zmplatform;

struct Listener : CBCentralManagerDelegate {
    explicit Listener(DispatchQueue q) : queue(std::move(q)) {}
    void centralManagerDidUpdateState(int64_t state) override {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
        if (!queue.isCurrent()) offQueue = true;
    }
    std::vector<int64_t> heard() {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
    DispatchQueue queue;
    std::mutex mutex;
    std::vector<int64_t> states;
    bool offQueue = false;
};

class CentralManagerTest : public ::testing::Test {
protected:
    void TearDown() override { CBCentralManager::resetDevice(); }
    static void Drain(const DispatchQueue& q) { q.sync([] {}); }
};

TEST_F(CentralManagerTest, ManagersHearTheStateAtStartAndEachChangeOnTheirQueue) {
    SerialQueue qa("bt-a"), qb("bt-b");
    auto a = std::make_shared<Listener>(qa.queue());
    auto b = std::make_shared<Listener>(qb.queue());
    auto ma = CBCentralManager::make(a, qa.queue());
    EXPECT_TRUE(CBCentralManager::setDeviceState(CBManagerStatePoweredOff));
    auto mb = CBCentralManager::make(b, qb.queue());
    EXPECT_TRUE(CBCentralManager::setDeviceState(CBManagerStatePoweredOff));  // no change
    EXPECT_TRUE(CBCentralManager::setDeviceState(CBManagerStateUnauthorized));
    Drain(qa.queue());
    Drain(qb.queue());
    EXPECT_EQ((std::vector<int64_t>{5, 4, 3}), a->heard());
    EXPECT_EQ((std::vector<int64_t>{4, 3}), b->heard());
    EXPECT_EQ(CBManagerStateUnauthorized, ma->state());
    EXPECT_FALSE(a->offQueue || b->offQueue);

    mb.reset();  // gone: hears nothing more
    EXPECT_TRUE(CBCentralManager::setDeviceState(CBManagerStatePoweredOn));
    Drain(qa.queue());
    Drain(qb.queue());
    EXPECT_EQ((std::vector<int64_t>{4, 3}), b->heard());
    EXPECT_EQ((std::vector<int64_t>{5, 4, 3, 5}), a->heard());
}

TEST_F(CentralManagerTest, RefusesStatesAndWordsItDoesNotKnow) {
    SerialQueue q("bt-c");
    auto l = std::make_shared<Listener>(q.queue());
    auto m = CBCentralManager::make(l, q.queue());
    for (int64_t bad : {int64_t{-1}, int64_t{6}, INT64_MAX}) EXPECT_FALSE(CBCentralManager::setDeviceState(bad)) << bad;
    Drain(q.queue());
    EXPECT_EQ((std::vector<int64_t>{5}), l->heard());
    EXPECT_EQ(CBManagerStatePoweredOn, CBCentralManager::deviceState());
    const std::pair<const char*, int64_t> words[] = {{"on", 5}, {"off", 4}, {"On", -1}, {"", -1}, {"5", -1}};
    for (const auto& [word, state] : words) EXPECT_EQ(state, CBCentralManager::stateOfWord(word)) << word;
}

}  // namespace
