// The room's participant list at 1 000 and 10 000 users: CUserManager::AddUser beside inserting
// the same records into a plain std::map, and a sorted GetUserList (whole records, as the
// participant screens get them) beside sorting pointers to the same stored records with the
// same comparison. Five repetitions of each; prints min and median ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "meetingcore/core/UserManager.h"

namespace {

constexpr int kRepetitions = 5;
constexpr uint32_t kLocalUser = 1;

// Users as a large meeting has them: mostly online attenders without seats, some offline,
// seated or chairing, nick names of a department and a name, one camera each.
std::vector<RoomUserInfo> MakeUsers(int count) {
    std::mt19937 random(12345);
    std::vector<RoomUserInfo> users;
    users.reserve(count);
    for (int i = 0; i < count; ++i) {
        RoomUserInfo u;
        u.dwUserID = static_cast<uint32_t>(i + 1);
        u.bUserState = random() % 10 == 0 ? 1 : 0;
        u.nSeatList = random() % 20 == 0 ? static_cast<int32_t>(random() % 50 + 1) : 0;
        u.bUserLevel = static_cast<uint8_t>(random() % 3);
        u.bUserRight = random() % 50 == 0 ? 3 : 2;
        u.strNickName = "Dept" + std::to_string(random() % 40) + "/User " + std::to_string(random() % 100000);
        u.strUserName = "user" + std::to_string(i + 1);
        u.strRole = "attendee";
        VideoChannel channel;
        channel.bID = 1;
        channel.strName = "Camera";
        u.vclMgr.AddChannel(channel);
        users.push_back(std::move(u));
    }
    return users;
}

const std::vector<RoomUserInfo>& Users(int count) {
    static std::map<int, std::vector<RoomUserInfo>> made;
    auto it = made.find(count);
    if (it == made.end()) it = made.emplace(count, MakeUsers(count)).first;
    return it->second;
}

void BM_AddUser(benchmark::State& state) {
    const std::vector<RoomUserInfo>& users = Users(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CUserManager list;
        for (RoomUserInfo u : users) list.AddUser(u);
        benchmark::DoNotOptimize(list.GetUserCount());
    }
}

void BM_MapInsert(benchmark::State& state) {
    const std::vector<RoomUserInfo>& users = Users(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::map<uint32_t, RoomUserInfo> map;
        for (RoomUserInfo u : users) map.emplace(u.dwUserID, u);
        benchmark::DoNotOptimize(map.size());
    }
}

void BM_GetUserList(benchmark::State& state) {
    CUserManager list;
    for (RoomUserInfo u : Users(static_cast<int>(state.range(0)))) list.AddUser(u);
    list.SetLocalUserID(kLocalUser);
    for (auto _ : state) {
        std::vector<RoomUserInfo> sorted;
        list.GetUserList(sorted, IUserManager::LIST_OFFLINE | IUserManager::LIST_IN_GROUP | IUserManager::LIST_LOCAL_USER);
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_SortPointers(benchmark::State& state) {
    CUserManager list;
    for (RoomUserInfo u : Users(static_cast<int>(state.range(0)))) list.AddUser(u);
    std::vector<const RoomUserInfo*> stored;
    for (const RoomUserInfo& u : Users(static_cast<int>(state.range(0)))) stored.push_back(list.GetUserObj(u.dwUserID));
    for (auto _ : state) {
        std::vector<const RoomUserInfo*> sorted = stored;
        std::stable_sort(sorted.begin(), sorted.end(), [](const RoomUserInfo* a, const RoomUserInfo* b) {
            return CUserManager::CompareUsers(*a, *b, kLocalUser) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}

BENCHMARK(BM_AddUser)->Arg(1000)->Arg(10000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapInsert)->Arg(1000)->Arg(10000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetUserList)->Arg(1000)->Arg(10000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortPointers)->Arg(1000)->Arg(10000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;   // us per iteration
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\n");
    const struct {
        const char* what;
        const char* ours;
        const char* oursLabel;
        const char* yardstick;
        const char* yardstickLabel;
    } pairs[] = {
        {"add users", "BM_AddUser", "AddUser", "BM_MapInsert", "std::map"},
        {"sorted list", "BM_GetUserList", "GetUserList", "BM_SortPointers", "pointer sort"},
    };
    for (const auto& p : pairs) {
        for (const char* count : {"1000", "10000"}) {
            const auto& ours = reporter.times[std::string(p.ours) + "/" + count];
            const auto& yard = reporter.times[std::string(p.yardstick) + "/" + count];
            if (ours.empty() || yard.empty()) continue;
            const std::string what = std::string(p.what) + " of " + count + " users";
            const std::string label = std::string(p.oursLabel) + "/" + p.yardstickLabel;
            zmbench::PrintRatioLine((what + ", min").c_str(), p.oursLabel, Min(ours), p.yardstickLabel, Min(yard),
                                    label.c_str(), 1, " us");
            zmbench::PrintRatioLine((what + ", median").c_str(), p.oursLabel, zmbench::Percentile(ours, 0.5),
                                    p.yardstickLabel, zmbench::Percentile(yard, 0.5), label.c_str(), 1, " us");
        }
    }
    return 0;
}
