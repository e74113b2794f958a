// Subjects under races: sends from several threads against subscribers that come and go, the
// end, and handlers that send on into other subjects or their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/reactive/Signal.h"
#include "support/TestSupport.h"

using zmplatform::Error;
using zmplatform::rx::CompositeDisposable;
using zmplatform::rx::Disposable;
using zmplatform::rx::ReplaySubject;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmtest::WaitUntil;

namespace {

constexpr int kPerSender = 1000000;  // a value is sender * kPerSender + its number
constexpr int kEnd = -1;             // recorded for the terminal event

// What one subscriber received, with a check that it is never called from two threads at once.
struct Trace {
    std::vector<int> seen;  // touched by the subscriber only
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    void Add(int v) {
        if (inside.fetch_add(1) != 0) ++overlaps;
        seen.push_back(v);
        inside.fetch_sub(1);
    }
    Disposable Watch(const Signal<int>& signal) {
        return signal.subscribe([this](const int& v) { Add(v); }, [this](const Error&) { Add(kEnd); },
                                [this] { Add(kEnd); });
    }
};

// Each sender's values once and in its order, and nothing after the end.
void ExpectWholeAndInOrder(const std::vector<int>& seen, int senders) {
    std::vector<int> last(senders, -1);
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == kEnd) {
            EXPECT_EQ(i + 1, seen.size()) << "events after the end";
            return;
        }
        const int sender = seen[i] / kPerSender, n = seen[i] % kPerSender;
        ASSERT_LT(sender, senders);
        EXPECT_GT(n, last[sender]) << "value " << seen[i] << " twice or out of order";
        last[sender] = n;
    }
}

struct SubjectKind {
    const char* name;
    std::function<Subject<int>()> make;
};
const SubjectKind kKinds[] = {
    {"plain", [] { return Subject<int>(); }},
    {"replaying", [] { return ReplaySubject<int>(3); }},
};

// Four threads flood the subject while a fifth adds and removes subscribers and the subject
// ends half way: the subscribers that stay see one and the same sequence, each thread's values
// once and in order, the end last; those that come and go see a whole, ordered part of it.
TEST(Races, SubscribersThatStaySeeOneOrderWhileOthersComeAndGoAndTheSubjectEnds) {
    constexpr int kSenders = 4, kValues = 20000;
    for (const SubjectKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Subject<int> subject = kind.make();
        Trace stay[3];
        for (Trace& t : stay) t.Watch(subject.signal());
        std::atomic<int> sent{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int s = 0; s < kSenders; ++s)
            threads.emplace_back([&, s] {
                for (int i = 0; i < kValues; ++i) {
                    subject.sendNext(s * kPerSender + i);
                    if (++sent == kSenders * kValues / 2) subject.sendCompleted();
                }
            });
        std::vector<std::unique_ptr<Trace>> passing;
        std::thread churn([&] {
            while (!stop) {
                auto t = std::make_unique<Trace>();
                Disposable d = t->Watch(subject.signal());
                std::this_thread::yield();
                d.dispose();
                passing.push_back(std::move(t));
            }
        });
        for (auto& t : threads) t.join();
        stop = true;
        churn.join();
        ASSERT_FALSE(stay[0].seen.empty());
        EXPECT_EQ(stay[0].seen.back(), kEnd);
        for (const Trace& t : stay) {
            EXPECT_EQ(t.overlaps.load(), 0);
            EXPECT_EQ(t.seen, stay[0].seen);
        }
        ExpectWholeAndInOrder(stay[0].seen, kSenders);
        for (const auto& t : passing) {
            EXPECT_EQ(t->overlaps.load(), 0);
            ExpectWholeAndInOrder(t->seen, kSenders);
            // What it saw is a stretch of what the others saw.
            if (t->seen.empty() || t->seen.front() == kEnd) continue;
            auto at = std::find(stay[0].seen.begin(), stay[0].seen.end(), t->seen.front());
            ASSERT_NE(at, stay[0].seen.end());
            const size_t from = static_cast<size_t>(at - stay[0].seen.begin());
            const size_t n = t->seen.back() == kEnd ? t->seen.size() - 1 : t->seen.size();
            ASSERT_LE(from + n, stay[0].seen.size());
            EXPECT_TRUE(std::equal(t->seen.begin(), t->seen.begin() + static_cast<std::ptrdiff_t>(n),
                                   stay[0].seen.begin() + static_cast<std::ptrdiff_t>(from)));
        }
    }
}

// Three subjects in a ring, each flooded by a thread of its own. A value goes round the ring
// hop by hop (each handler sends it on into the next subject, often one whose turn another
// thread holds), in one row after being sent again into the handler's own subject. Every
// value comes back once, in the order its thread sent it when none is sent again, and nothing
// stays stuck.
TEST(Races, ValuesSentOnRoundARingOfSubjectsByHandlersOnThreeThreadsArriveOnceInOrder) {
    constexpr int kRing = 3, kValues = 3000, kHops = 4;
    constexpr int kAgain = 1 << 28;  // marks a value sent again into its own subject
    for (const SubjectKind& kind : kKinds)
    for (const bool again : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (again ? " sending again" : ""));
        // Left behind on purpose when the threads are stuck.
        struct Shared {
            std::vector<Subject<int>> ring;
            std::vector<std::vector<int>> back;     // per subject, touched by its subscriber only
            std::vector<std::atomic<int>> inside;   // per subject
            std::atomic<int> overlaps{0}, finished{0}, ready{0};
            CompositeDisposable subscriptions;
            explicit Shared(int n) : back(n), inside(n) {}
        };
        auto* shared = new Shared(kRing);
        for (int i = 0; i < kRing; ++i) shared->ring.push_back(kind.make());
        for (int i = 0; i < kRing; ++i) {
            shared->subscriptions.add(shared->ring[i].signal().subscribe([shared, i, again](const int& v) {
                if (shared->inside[i].fetch_add(1) != 0) ++shared->overlaps;
                // v: hops so far in the top bits, the origin subject and number below.
                const int hops = (v & ~kAgain) / (kRing * kPerSender);
                const int rest = (v & ~kAgain) % (kRing * kPerSender);
                if (v & kAgain) {
                    // Sent again by this handler: goes on round the ring.
                    shared->ring[(i + 1) % kRing].sendNext((hops + 1) * kRing * kPerSender + rest);
                } else if (hops == kHops) {
                    shared->back[i].push_back(rest);
                } else if (again && rest % 5 == 0) {
                    shared->ring[i].sendNext(v | kAgain);
                } else {
                    shared->ring[(i + 1) % kRing].sendNext((hops + 1) * kRing * kPerSender + rest);
                }
                shared->inside[i].fetch_sub(1);
            }));
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < kRing; ++i)
            threads.emplace_back([shared, i] {
                ++shared->ready;
                while (shared->ready < kRing) std::this_thread::yield();
                for (int n = 0; n < kValues; ++n) shared->ring[i].sendNext(i * kPerSender + n);
                ++shared->finished;
            });
        const bool done = WaitUntil([&] { return shared->finished.load() == kRing; }, std::chrono::seconds(60));
        for (auto& t : threads) done ? t.join() : t.detach();
        ASSERT_TRUE(done) << "stuck";
        EXPECT_EQ(shared->overlaps.load(), 0);
        // A value from subject o after kHops hops is back at (o + kHops) % kRing.
        for (int at = 0; at < kRing; ++at) {
            const int origin = ((at - kHops) % kRing + kRing) % kRing;
            std::vector<int> expected(kValues);
            for (int n = 0; n < kValues; ++n) expected[n] = origin * kPerSender + n;
            std::vector<int> back = shared->back[at];
            // A value sent again takes its place after those already waiting.
            if (again) std::sort(back.begin(), back.end());
            EXPECT_EQ(back, expected) << "at " << at;
        }
        shared->subscriptions.dispose();
        delete shared;
    }
}

// While a handler of a subject runs, another thread's handler (of a second subject) sends 2
// into it: that send returns at once, its value waiting for its turn. Only then does the first
// handler send its own event into its subject: it comes after 2.
TEST(Races, AHandlersSendComesAfterAValueAnotherThreadSentBeforeIt) {
    struct Case {
        const char* name;
        std::function<void(const Subject<int>&)> send;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"value", [](const Subject<int>& s) { s.sendNext(3); }, {1, 2, 3}},
        {"completion", [](const Subject<int>& s) { s.sendCompleted(); }, {1, 2, kEnd}},
        {"error", [](const Subject<int>& s) { s.sendError(Error("zm.test", 5)); }, {1, 2, kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject<int> into, other;
        std::atomic<bool> twoSent{false};
        other.signal().subscribe([&](const int& v) {
            into.sendNext(v);
            twoSent = true;
        });
        Trace seen;
        std::thread sender;
        into.signal().subscribe(
            [&](const int& v) {
                seen.Add(v);
                if (v != 1) return;
                sender = std::thread([&] { other.sendNext(2); });
                ASSERT_TRUE(WaitUntil([&] { return twoSent.load(); }));
                c.send(into);
            },
            [&](const Error&) { seen.Add(kEnd); }, [&] { seen.Add(kEnd); });
        into.sendNext(1);
        sender.join();
        EXPECT_EQ(seen.seen, c.expected);
    }
}

}  // namespace
