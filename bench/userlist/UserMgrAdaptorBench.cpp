// The participant list as the screens get it: UserMgrAdaptor::getUserList (the core's sorted
// list of online users outside breakout rooms, then each user turned into a record with its
// audio channel and a copy of its video channels) beside the core's GetUserList alone with the
// same selection, at 1 000 and 5 000 users with two cameras each. Repetitions interleaved; prints
// min and median ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "bench/common/BenchCommon.h"
#include "meetingcore/core/UserManager.h"

namespace {

constexpr int kRepetitions = 7;
constexpr uint32_t kLocalUser = 1;

// A large meeting: mostly online attenders, some offline, in a breakout room, seated or
// chairing; two cameras each.
std::unique_ptr<CUserManager> MakeRoom(int count) {
    std::mt19937 random(4242);
    auto room = std::make_unique<CUserManager>();
    for (int i = 0; i < count; ++i) {
        RoomUserInfo u;
        u.dwUserID = static_cast<uint32_t>(i + 1);
        u.bUserState = random() % 10 == 0 ? 1 : 0;
        u.bGroupState = random() % 20 == 0 ? 1 : 0;
        u.nSeatList = random() % 20 == 0 ? static_cast<int32_t>(random() % 50 + 1) : 0;
        u.bUserLevel = static_cast<uint8_t>(random() % 3);
        u.bUserRight = random() % 50 == 0 ? 3 : 2;
        u.strNickName = "Dept" + std::to_string(random() % 40) + "/User " + std::to_string(random() % 100000);
        u.strUserName = "user" + std::to_string(i + 1);
        u.strRole = "attendee";
        for (uint8_t id = 1; id <= 2; ++id) {
            VideoChannel channel;
            channel.bID = id;
            channel.strName = id == 1 ? "Front camera" : "Document camera";
            u.vclMgr.AddChannel(channel);
        }
        room->AddUser(u);
    }
    room->SetLocalUserID(kLocalUser);
    return room;
}

CUserManager& Room(int count) {
    static std::map<int, std::unique_ptr<CUserManager>> made;
    auto it = made.find(count);
    if (it == made.end()) it = made.emplace(count, MakeRoom(count)).first;
    return *it->second;
}

void BM_AdaptorUserList(benchmark::State& state) {
    auto adaptor = UserMgrAdaptor::initWithUserMgr(&Room(static_cast<int>(state.range(0))));
    UserMgrAdaptor::Users list;
    for (auto _ : state) {
        adaptor->getUserList(&list);
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_CoreUserList(benchmark::State& state) {
    CUserManager& room = Room(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<RoomUserInfo> users;
        room.GetUserList(users, IUserManager::LIST_LOCAL_USER);
        benchmark::DoNotOptimize(users.data());
    }
}

BENCHMARK(BM_AdaptorUserList)->Arg(1000)->Arg(5000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreUserList)->Arg(1000)->Arg(5000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;   // us per iteration
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    for (const char* count : {"1000", "5000"}) {
        const auto& ours = reporter.times[std::string("BM_AdaptorUserList/") + count];
        const auto& core = reporter.times[std::string("BM_CoreUserList/") + count];
        if (ours.empty() || core.empty()) continue;
        const std::string what = std::string("user list of ") + count + " users";
        zmbench::PrintRatioLine((what + ", min").c_str(), "getUserList:", Min(ours), "GetUserList", Min(core),
                                "adaptor/core", 1, " us");
        zmbench::PrintRatioLine((what + ", median").c_str(), "getUserList:", zmbench::Percentile(ours, 0.5),
                                "GetUserList", zmbench::Percentile(core, 0.5), "adaptor/core", 1, " us");
    }
    return 0;
}
