// The room list's work on a 2,000-room answer: the items made and sorted most occupied first
// (RoomListViewModel::makeItems), then the search filter (folded for case and accents) run for
// each prefix of a 12-character query as a user types it. Beside it the yardstick a developer
// would write first: std::sort of the same records by count and a plain, case-sensitive
// substring filter over their names. Rounds alternate the order; prints min and median ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"
#include "Classes/records/WebRecords.h"
#include "bench/common/BenchCommon.h"

namespace {

constexpr int kRooms = 2000;
const std::string kQuery = "meeting room";  // 12 characters

std::vector<std::shared_ptr<TagRoomInfoObj>> Answer() {
    const char* words[] = {"Meeting Room", "Salle de réunion", "Board", "Café", "Design review", "Équipe"};
    std::vector<std::shared_ptr<TagRoomInfoObj>> rooms;
    for (int i = 0; i < kRooms; ++i) {
        auto r = std::make_shared<TagRoomInfoObj>();
        r->roomId = 1000 + i;
        r->roomName = std::string(words[i % 6]) + " " + std::to_string(i);
        r->curUserCount = (i * 37) % 101;
        r->maxUserCount = 100;
        r->userRight = std::to_string(i % 4);
        rooms.push_back(r);
    }
    return rooms;
}

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

size_t g_sink = 0;

double Ours(const std::vector<std::shared_ptr<TagRoomInfoObj>>& answer) {
    // Made without its start-up: only the item making and the filter run.
    auto vm = zmplatform::make<RoomListViewModel>();
    const auto start = std::chrono::steady_clock::now();
    const RoomListViewModel::Items items = RoomListViewModel::makeItems(answer, nullptr);
    for (size_t n = 1; n <= kQuery.size(); ++n) {
        vm->setSearchText(kQuery.substr(0, n));
        vm->filterRoomList(items);
        g_sink += vm->dataSource().size();
    }
    return Ms(start);
}

double Plain(const std::vector<std::shared_ptr<TagRoomInfoObj>>& answer) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<TagRoomInfoObj>> sorted = answer;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->curUserCount > b->curUserCount; });
    for (size_t n = 1; n <= kQuery.size(); ++n) {
        const std::string text = kQuery.substr(0, n);
        std::vector<std::shared_ptr<TagRoomInfoObj>> kept;
        for (const auto& r : sorted)
            if (r->roomName.find(text) != std::string::npos) kept.push_back(r);
        g_sink += kept.size();
    }
    return Ms(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const auto answer = Answer();
    std::vector<double> ours, plain;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            ours.push_back(Ours(answer));
            plain.push_back(Plain(answer));
        } else {
            plain.push_back(Plain(answer));
            ours.push_back(Ours(answer));
        }
    }
    if (g_sink == 0) std::fprintf(stderr, "nothing matched\n");
    zmbench::PrintLoadAverage("after");
    const double minOurs = *std::min_element(ours.begin(), ours.end());
    const double minPlain = *std::min_element(plain.begin(), plain.end());
    zmbench::PrintRatioLine("2000 rooms sorted, then 12 typed filters, min", "room list", minOurs, "sort+find", minPlain,
                            "room list/sort+find", 1, " ms");
    zmbench::PrintRatioLine("2000 rooms sorted, then 12 typed filters, median", "room list",
                            zmbench::Percentile(ours, 0.5), "sort+find", zmbench::Percentile(plain, 0.5),
                            "room list/sort+find", 1, " ms");
    return 0;
}
