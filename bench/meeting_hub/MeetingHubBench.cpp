// The in-meeting event hub.
//
// 1. Fan-out: one delegate call (a user's chat switch: a fresh record, no participant update)
//    through the hub to 1, 8 and 32 subscribers, beside the same record made and handed to a
//    vector of std::function of the same size. Repetitions interleaved; min and median ratios.
// 2. Minutes of room events on the test clock, 50 a second (audio and video states, enters and
//    leaves, chat), through the hub with the room service and 8 subscribers on each subject
//    used, beside a plain room that does the same bookkeeping by hand (its own participant list,
//    the local user's last states, the same records) and hands each record to 8 std::function.
//    The two sides take turns to go first, event by event. Each event is timed on the calling
//    (main) thread from the moment it is due on the test clock's schedule (the clock is driven,
//    so the intended send time is the call); p50 and p99 per minute, min and median over five
//    minutes, with their ratios.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"
#include "platform/reactive/Disposable.h"

namespace {

constexpr int kRepetitions = 7;
constexpr int kEventsPerIteration = 1000;

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_Hub_Fanout(benchmark::State& state) {
    meetingInsideManager& hub = meetingInsideManager::instance();
    zmplatform::rx::CompositeDisposable subs;
    uint64_t sum = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        subs.add(hub.signalUserEnableChat.signal().subscribe(
            [&sum](const std::shared_ptr<insideOnUserEnableChat>& e) { sum += static_cast<uint64_t>(e->dwUserID); }));
    for (auto _ : state)
        for (int i = 0; i < kEventsPerIteration; ++i) hub.OnUserEnableChat(static_cast<uint64_t>(i), (i & 1) != 0);
    benchmark::DoNotOptimize(sum);
    subs.dispose();
}

void BM_Vector_Fanout(benchmark::State& state) {
    std::vector<std::function<void(const std::shared_ptr<insideOnUserEnableChat>&)>> subs;
    uint64_t sum = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        subs.emplace_back([&sum](const std::shared_ptr<insideOnUserEnableChat>& e) { sum += static_cast<uint64_t>(e->dwUserID); });
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerIteration; ++i) {
            auto e = std::make_shared<insideOnUserEnableChat>();
            e->dwUserID = i;
            e->bEnableChat = (i & 1) != 0;
            for (const auto& f : subs) f(e);
        }
    }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_Hub_Fanout)->Arg(1)->Arg(8)->Arg(32)->Repetitions(kRepetitions);
BENCHMARK(BM_Vector_Fanout)->Arg(1)->Arg(8)->Arg(32)->Repetitions(kRepetitions);

// ---- a minute of room events ----

enum class Kind { Audio, Video, Enter, Leave, Chat };

// Per-event times of one minute, ns.
struct Minute {
    std::vector<double> hubNs;
    std::vector<double> plainNs;
};

// The event at index i of the minute: a steady mix of the kinds, users 100 to 139.
Kind KindAt(int i) {
    static const Kind mix[] = {Kind::Audio, Kind::Video, Kind::Audio, Kind::Chat, Kind::Video,
                               Kind::Enter, Kind::Audio, Kind::Video, Kind::Leave, Kind::Chat};
    return mix[i % 10];
}

// The yardstick: what a client without the hub would write for the same events. It keeps its
// own participant list the way the hub's participant service does (a row per user found from
// the back, a row count per id, a leave notice), stores the local user's last audio and video
// states, makes the same records and hands each to 8 std::function of its kind.
class PlainRoom {
public:
    static constexpr uint64_t kLocalUser = 100;

    explicit PlainRoom(int subscribers, uint64_t& sum) {
        for (int s = 0; s < subscribers; ++s) {
            audio.emplace_back([&sum](const std::shared_ptr<insideUserAudioState>& e) { sum += e->bAudioState; });
            video.emplace_back([&sum](const std::shared_ptr<insideOnUserVideoState>& e) { sum += e->bState; });
            enter.emplace_back([&sum](const std::shared_ptr<RoomUserInfoObj>& u) { sum += u->dwUserID; });
            leave.emplace_back([&sum](const std::optional<uint64_t>& id) { sum += id.value_or(0); });
            chat.emplace_back([&sum](const std::shared_ptr<insideOnChatMsgState>& e) { sum += e->chatMsg->msg.size(); });
        }
    }

    void OnUserAudioState(uint64_t userId, uint8_t mediaId, uint8_t state) {
        auto e = std::make_shared<insideUserAudioState>();
        e->dwStateUserID = static_cast<int64_t>(userId);
        e->bMediaID = mediaId;
        e->bAudioState = state;
        Touch(userId);
        for (const auto& f : audio) f(e);
        if (userId == kLocalUser) lastAudio = state;
    }
    void OnUserVideoState(uint64_t userId, uint8_t state, uint8_t id) {
        auto e = std::make_shared<insideOnUserVideoState>();
        e->dwStateUserID = static_cast<int64_t>(userId);
        e->bState = state;
        e->bID = id;
        Touch(userId);
        for (const auto& f : video) f(e);
        if (userId == kLocalUser) lastVideo = state;
    }
    void OnUserEnter(const std::shared_ptr<RoomUserInfoObj>& user) {
        auto listed = rows.find(user->dwUserID);
        bool replaced = false;
        for (size_t i = listed != rows.end() && listed->second > 0 ? users.size() : 0; i-- > 0;) {
            if (users[i]->dwUserID == user->dwUserID) {
                users[i] = user;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            users.push_back(user);
            ++rows[user->dwUserID];
        }
        for (const auto& f : enter) f(user);
    }
    void OnUserLeave(uint64_t userId) {
        for (const auto& f : leave) f(userId);
        for (size_t i = users.size(); i-- > 0;) {
            if (users[i]->dwUserID == userId) {
                users.erase(users.begin() + static_cast<std::ptrdiff_t>(i));
                auto r = rows.find(userId);
                if (r != rows.end() && --r->second == 0) rows.erase(r);
                break;
            }
        }
        for (const auto& f : leaveNotice) f(userId);
    }
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) {
        auto e = std::make_shared<insideOnChatMsgState>();
        if (msg) e->chatMsg = msg;
        for (const auto& f : chat) f(e);
    }

    uint64_t lastAudio = 0, lastVideo = 0;

private:
    // A state change looks the user up (the hub asks the core for the user's record).
    void Touch(uint64_t userId) {
        for (size_t i = users.size(); i-- > 0;)
            if (users[i]->dwUserID == userId) {
                benchmark::DoNotOptimize(users[i]);
                break;
            }
    }

    std::vector<std::shared_ptr<RoomUserInfoObj>> users;
    std::unordered_map<uint64_t, uint32_t> rows;
    std::vector<std::function<void(const std::shared_ptr<insideUserAudioState>&)>> audio;
    std::vector<std::function<void(const std::shared_ptr<insideOnUserVideoState>&)>> video;
    std::vector<std::function<void(const std::shared_ptr<RoomUserInfoObj>&)>> enter;
    std::vector<std::function<void(const std::optional<uint64_t>&)>> leave;
    std::vector<std::function<void(uint64_t)>> leaveNotice{[](uint64_t) {}};
    std::vector<std::function<void(const std::shared_ptr<insideOnChatMsgState>&)>> chat;
};

// One minute of the test clock; the two sides take turns to go first, event by event.
Minute RunMinute() {
    constexpr int kRate = 50, kSeconds = 60, kSubscribers = 8;
    constexpr uint64_t kStepMs = 1000 / kRate;
    Minute out;
    WBASELIB::TestClock::Install(true);
    UsersService::destroy();
    MeetingRoomService::destroy();
    auto room = MeetingRoomService::shareInstance();
    meetingInsideManager& hub = meetingInsideManager::instance();
    zmplatform::rx::CompositeDisposable subs;
    uint64_t sum = 0;
    for (int s = 0; s < kSubscribers; ++s) {
        subs.add(hub.signalUserAudioState.signal().subscribe([&sum](const auto& e) { sum += e->bAudioState; }));
        subs.add(hub.signalUserVideoState.signal().subscribe([&sum](const auto& e) { sum += e->bState; }));
        subs.add(hub.signalUserEnter.signal().subscribe([&sum](const auto& u) { sum += u->dwUserID; }));
        subs.add(hub.signalUserLeave.signal().subscribe([&sum](const auto& id) { sum += id.value_or(0); }));
        subs.add(hub.signalChatMsg.signal().subscribe([&sum](const auto& e) { sum += e->chatMsg->msg.size(); }));
    }
    PlainRoom plain(kSubscribers, sum);
    auto chat = std::make_shared<ChatMsgInfoObj>();
    chat->msg = "a line of chat";
    using Clock = std::chrono::steady_clock;
    out.hubNs.reserve(kRate * kSeconds);
    out.plainNs.reserve(kRate * kSeconds);
    for (int i = 0; i < kRate * kSeconds; ++i) {
        WBASELIB::TestClock::Advance(kStepMs);
        const uint64_t user = 100 + static_cast<uint64_t>(i % 40);
        const Kind kind = KindAt(i);
        auto hubSide = [&] {
            const auto t0 = Clock::now();
            switch (kind) {
            case Kind::Audio: hub.OnUserAudioState(user, 1, static_cast<uint8_t>(i % 3)); break;
            case Kind::Video: hub.OnUserVideoState(user, static_cast<uint8_t>(i % 3), 1); break;
            case Kind::Enter: {
                auto u = std::make_shared<RoomUserInfoObj>();
                u->dwUserID = user;
                u->strNickName = "user" + std::to_string(user);
                hub.OnUserEnter(u);
                break;
            }
            case Kind::Leave: hub.OnUserLeave(user); break;
            case Kind::Chat: hub.OnChatMsg(chat); break;
            }
            out.hubNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        };
        auto plainSide = [&] {
            const auto t0 = Clock::now();
            switch (kind) {
            case Kind::Audio: plain.OnUserAudioState(user, 1, static_cast<uint8_t>(i % 3)); break;
            case Kind::Video: plain.OnUserVideoState(user, static_cast<uint8_t>(i % 3), 1); break;
            case Kind::Enter: {
                auto u = std::make_shared<RoomUserInfoObj>();
                u->dwUserID = user;
                u->strNickName = "user" + std::to_string(user);
                plain.OnUserEnter(u);
                break;
            }
            case Kind::Leave: plain.OnUserLeave(user); break;
            case Kind::Chat: plain.OnChatMsg(chat); break;
            }
            out.plainNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        };
        if (i & 1) {
            hubSide();
            plainSide();
        } else {
            plainSide();
            hubSide();
        }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(plain.lastAudio + plain.lastVideo);
    subs.dispose();
    room.reset();
    MeetingRoomService::destroy();
    UsersService::destroy();
    WBASELIB::TestClock::Uninstall();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\nRatios, min | median of %d interleaved runs, time per event hub / vector of std::function:\n",
                kRepetitions);
    for (int n : {1, 8, 32}) {
        const auto& hub = reporter.times["BM_Hub_Fanout/" + std::to_string(n)];
        const auto& plain = reporter.times["BM_Vector_Fanout/" + std::to_string(n)];
        if (hub.empty() || plain.empty()) continue;
        std::printf("  %2d subscribers: %.2f | %.2f  (hub %.1f | %.1f ns, vector %.1f | %.1f ns)\n", n,
                    Min(hub) / Min(plain), Median(hub) / Median(plain), Min(hub) / kEventsPerIteration,
                    Median(hub) / kEventsPerIteration, Min(plain) / kEventsPerIteration,
                    Median(plain) / kEventsPerIteration);
    }

    zmbench::PrintLoadAverage("before the minutes");
    constexpr int kMinutes = 5;
    std::vector<double> hub50, hub99, plain50, plain99, ratio50, ratio99;
    for (int r = 0; r < kMinutes; ++r) {
        const Minute m = RunMinute();
        hub50.push_back(zmbench::Percentile(m.hubNs, 0.5));
        hub99.push_back(zmbench::Percentile(m.hubNs, 0.99));
        plain50.push_back(zmbench::Percentile(m.plainNs, 0.5));
        plain99.push_back(zmbench::Percentile(m.plainNs, 0.99));
        ratio50.push_back(hub50.back() / plain50.back());
        ratio99.push_back(hub99.back() / plain99.back());
    }
    std::printf("\n%d minutes of the test clock, 50 room events a second each; both sides keep a participant list and "
                "hand the same records to 8 subscribers, taking turns to go first; main-thread time per event, "
                "min | median over the minutes:\n",
                kMinutes);
    std::printf("  p50: hub %.2f | %.2f us, plain %.2f | %.2f us, ratio hub/plain %.2f | %.2f\n", Min(hub50) / 1e3,
                Median(hub50) / 1e3, Min(plain50) / 1e3, Median(plain50) / 1e3, Min(ratio50), Median(ratio50));
    std::printf("  p99: hub %.2f | %.2f us, plain %.2f | %.2f us, ratio hub/plain %.2f | %.2f\n", Min(hub99) / 1e3,
                Median(hub99) / 1e3, Min(plain99) / 1e3, Median(plain99) / 1e3, Min(ratio99), Median(ratio99));
    std::printf("  share of the 20 ms between events used by the hub at p99 (median minute): %.4f%%\n",
                Median(hub99) / 20e6 * 100);
    zmbench::PrintLoadAverage("after the minutes");
    benchmark::Shutdown();
    return 0;
}
