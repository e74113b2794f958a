// The in-meeting participant list while 3 000 participants enter: UsersService::addUser in 30
// bursts of 100 (1 ms apart, bursts 600 ms apart on the test clock), the participant screen
// shown so every burst sorts at once and once more 0.3 s later, beside one std::stable_sort of
// the same 3 000 records by the six display groups. Without a conference core the local-user
// test answers no for everyone, so each sort looks at every user for it. Repetitions
// interleaved; prints min and median in ms and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/WallClock.h"

namespace {

constexpr int kRepetitions = 7;
constexpr int kUsers = 3000;
constexpr int kBurst = 100;

// Mostly attenders, some chairs, listeners, telephone terminals and presenters.
const std::vector<std::shared_ptr<RoomUserInfoObj>>& Records() {
    static const auto* records = [] {
        auto* out = new std::vector<std::shared_ptr<RoomUserInfoObj>>();
        std::mt19937 random(153);
        for (int i = 0; i < kUsers; ++i) {
            auto u = std::make_shared<RoomUserInfoObj>();
            u->dwUserID = static_cast<uint64_t>(i + 1);
            const unsigned r = random() % 100;
            u->bUserRight = r < 5 ? 3 : r < 80 ? 2 : 1;
            u->TerminalType = random() % 25 == 0 ? 4 : 1;
            u->bDataState = random() % 500 == 0 ? 2 : 0;
            u->strNickName = "User " + std::to_string(i + 1);
            out->push_back(u);
        }
        return out;
    }();
    return *records;
}

// The display group of a record, as the list orders them (the local user aside).
int Group(const RoomUserInfoObj& u) {
    if (u.bDataState == 2) return 0;
    if (u.bUserRight == 3) return 1;
    if (u.bUserRight == 2 && u.TerminalType != 4) return 2;
    if (u.bUserRight == 1) return 3;
    if (u.TerminalType != 4) return 4;
    return 5;
}

void BM_UsersServiceBursts(benchmark::State& state) {
    zmplatform::MainLoop loop;
    for (auto _ : state) {
        UsersService::destroy();
        UsersService& list = UsersService::shareInstance();
        list.setNeedSort(true);
        const auto& records = Records();
        for (int start = 0; start < kUsers; start += kBurst) {
            WBASELIB::TestClock::Advance(600);
            for (int i = start; i < start + kBurst; ++i) {
                list.addUser(records[static_cast<size_t>(i)]);
                WBASELIB::TestClock::Advance(1);
            }
            WBASELIB::TestClock::Advance(300);
            loop.RunUntilIdle();
        }
        benchmark::DoNotOptimize(list.usersList().data());
    }
    UsersService::destroy();
}

void BM_StableSortOnce(benchmark::State& state) {
    std::vector<std::shared_ptr<BaseUser>> users;
    for (const auto& r : Records()) users.push_back(BaseUser::baseUserWithUserInfo(r));
    for (auto _ : state) {
        std::vector<std::shared_ptr<BaseUser>> sorted = users;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return Group(*a->userInfo()) < Group(*b->userInfo());
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}

BENCHMARK(BM_UsersServiceBursts)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOnce)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    WBASELIB::TestClock::Install(true);
    zmplatform::WallClock::Pin(1.8e9);
    zmbench::RepetitionReporter reporter;  // ms per iteration
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    const auto& ours = reporter.times["BM_UsersServiceBursts"];
    const auto& once = reporter.times["BM_StableSortOnce"];
    if (!ours.empty() && !once.empty()) {
        std::printf("\n");
        zmbench::PrintRatioLine("3000 entering in bursts, min", "UsersService:", Min(ours), "one stable_sort", Min(once),
                                "list/sort", 3, " ms");
        zmbench::PrintRatioLine("3000 entering in bursts, median", "UsersService:", zmbench::Percentile(ours, 0.5),
                                "one stable_sort", zmbench::Percentile(once, 0.5), "list/sort", 3, " ms");
    }
    WBASELIB::TestClock::Uninstall();
    return 0;
}
