// The address book's name order at 20,000 users: OnlineUserViewModel::sortedByNickname (the
// bucket sort, reading each nickname's units and the initials table as it goes) beside
// std::stable_sort of the same view models, twice: on keys precomputed outside the timed loop
// with the same tables (the bucket of every unit), a lower bound that does no per-character
// lookups; and keying every nickname inside the timed loop, the same work as the bucket sort.
// Also the whole build of the address book after a load: a view model per user record, the
// department map, the department tree and the sorted list of all users, which must stay under
// 200 ms. Nicknames: half Chinese, a quarter Latin, the rest digits and symbols. Five
// interleaved repetitions; prints min and median ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "Classes/Utils/Category/ZMPinyin.h"
#include "bench/common/BenchCommon.h"
#include "platform/foundation/Utf16.h"

namespace {

constexpr int kUsers = 20000;
constexpr int kDepartments = 300;
constexpr int kRepetitions = 5;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
                                 "胡", "郭", "何", "林", "罗", "高", "沈", "曾", "长孙", "欧阳"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛",
                              "明", "超", "秀英", "华", "平", "刚", "桂英", "文", "辉", "鑫", "宇", "婷"};
const char* const kLatin[] = {"Amy", "bob", "Chris", "david", "Eve", "Frank", "grace", "Heidi", "Ivan", "judy",
                              "Mallory", "Oscar", "peggy", "Trent", "Victor", "walter", "Zoe"};
const char* const kOther[] = {"_", "-", "#", ".", " ", "(", "@", "~"};

std::vector<std::shared_ptr<tagOnlineUserInfoObj>> MakeRecords() {
    std::mt19937 random(20261217);
    std::vector<std::shared_ptr<tagOnlineUserInfoObj>> records;
    for (int i = 0; i < kUsers; ++i) {
        auto r = std::make_shared<tagOnlineUserInfoObj>();
        r->ID = i + 1;
        r->deptId = 1 + static_cast<int64_t>(random() % kDepartments);
        const int kind = i % 4;
        if (kind < 2) {
            r->nickname = std::string(kSurnames[random() % std::size(kSurnames)]) + kGiven[random() % std::size(kGiven)];
            if (random() % 2) r->nickname += kGiven[random() % std::size(kGiven)];
        } else if (kind == 2) {
            r->nickname = std::string(kLatin[random() % std::size(kLatin)]) + " " + kLatin[random() % std::size(kLatin)];
        } else if (random() % 2) {
            r->nickname = std::to_string(random() % 100000) + "号";
        } else {
            r->nickname = std::string(kOther[random() % std::size(kOther)]) + "x" + std::to_string(random() % 1000);
        }
        records.push_back(r);
    }
    return records;
}

// Departments 1..kDepartments: 1 the root, each next one below a random earlier one.
std::shared_ptr<tagDeptNodeObj> MakeDepartments() {
    std::mt19937 random(7);
    std::vector<std::shared_ptr<tagDeptNodeObj>> nodes;
    for (int id = 1; id <= kDepartments; ++id) {
        auto node = std::make_shared<tagDeptNodeObj>();
        node->data->ID = id;
        node->data->name = std::string(kSurnames[random() % std::size(kSurnames)]) + "部" + std::to_string(id);
        if (id > 1) nodes[random() % nodes.size()]->children.push_back(node);
        nodes.push_back(node);
    }
    return nodes.front();
}

// The bucket of every unit of a nickname, with the same table the bucket sort reads.
std::vector<uint32_t> KeyOf(const std::string& nickname) {
    std::vector<uint32_t> key;
    for (char16_t unit : zmplatform::Utf16::toUtf16(nickname)) {
        uint32_t rank;
        if (unit >= '0' && unit <= '9') rank = 26 + (unit - '0');
        else if (unit >= 'A' && unit <= 'Z') rank = unit - 'A';
        else if (unit >= 'a' && unit <= 'z') rank = unit - 'a';
        else if (char initial = ZMPinyin::hanziFirstLetter(unit); initial != '#') rank = initial - 'a';
        else rank = 36u + unit;
        key.push_back(rank);
    }
    return key;
}

struct Data {
    std::vector<std::shared_ptr<tagOnlineUserInfoObj>> records = MakeRecords();
    std::shared_ptr<tagDeptNodeObj> root = MakeDepartments();
    OnlineUserViewModel::List users;
    std::vector<std::vector<uint32_t>> keys;  // per user, the bucket of every unit
    Data() {
        for (const auto& r : records) users.push_back(ZMViewModel::create<OnlineUserViewModel>(r));
        for (const auto& r : records) keys.push_back(KeyOf(r->nickname));
    }
};

Data& TheData() {
    static Data data;
    return data;
}

OnlineUserViewModel::List StableSortOnKeys(const Data& d) {
    std::vector<size_t> order(d.users.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&d](size_t a, size_t b) { return d.keys[a] < d.keys[b]; });
    OnlineUserViewModel::List sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(d.users[i]);
    return sorted;
}

// The same work as the bucket sort: each nickname read and keyed inside the timed loop.
OnlineUserViewModel::List StableSortKeyedInLoop(const Data& d) {
    std::vector<std::vector<uint32_t>> keys;
    keys.reserve(d.users.size());
    for (const auto& user : d.users) keys.push_back(KeyOf(user->userInfo()->nickname));
    std::vector<size_t> order(d.users.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    OnlineUserViewModel::List sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(d.users[i]);
    return sorted;
}

void BM_StableSortKeyedInLoop(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state) benchmark::DoNotOptimize(StableSortKeyedInLoop(d).data());
}

void BM_SortedByNickname(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state) benchmark::DoNotOptimize(OnlineUserViewModel::sortedByNickname(d.users).data());
}

void BM_StableSortPrecomputedKeys(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state) benchmark::DoNotOptimize(StableSortOnKeys(d).data());
}

// What the address book does with a finished load: a view model per record, the department
// map, the department tree and the sorted list of all users.
void BM_AddressBookBuild(benchmark::State& state) {
    const Data& d = TheData();
    for (auto _ : state) {
        DeptNodeViewModel::DeptUserDict byDept;
        std::map<int64_t, std::shared_ptr<OnlineUserViewModel>> byId;
        OnlineUserViewModel::List all;
        all.reserve(d.records.size());
        for (const auto& r : d.records) {
            auto vm = ZMViewModel::create<OnlineUserViewModel>(r);
            vm->setCollectionGroupID(1);
            byDept[r->deptId].push_back(vm);
            byId[r->ID] = vm;
            all.push_back(vm);
        }
        auto tree = ZMViewModel::create<DeptNodeViewModel>(d.root, byDept);
        auto sorted = OnlineUserViewModel::sortedByNickname(all);
        benchmark::DoNotOptimize(tree.get());
        benchmark::DoNotOptimize(sorted.data());
    }
}

BENCHMARK(BM_SortedByNickname)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortPrecomputedKeys)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortKeyedInLoop)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddressBookBuild)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    // Both sides must give the same order, or the comparison means nothing.
    const Data& d = TheData();
    if (OnlineUserViewModel::sortedByNickname(d.users) != StableSortOnKeys(d) ||
        StableSortKeyedInLoop(d) != StableSortOnKeys(d)) {
        std::fprintf(stderr, "the two orders differ\n");
        return 1;
    }
    zmbench::RepetitionReporter reporter;  // ms per iteration
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    const auto& ours = reporter.times["BM_SortedByNickname"];
    const auto& yard = reporter.times["BM_StableSortPrecomputedKeys"];
    if (!ours.empty() && !yard.empty()) {
        zmbench::PrintRatioLine("order of 20000 users, min", "sortedByNickname", Min(ours), "stable_sort on keys", Min(yard),
                                "bucket/stable_sort", 2, " ms");
        zmbench::PrintRatioLine("order of 20000 users, median", "sortedByNickname", zmbench::Percentile(ours, 0.5),
                                "stable_sort on keys", zmbench::Percentile(yard, 0.5), "bucket/stable_sort", 2, " ms");
    }
    const auto& keyed = reporter.times["BM_StableSortKeyedInLoop"];
    if (!ours.empty() && !keyed.empty()) {
        zmbench::PrintRatioLine("order of 20000 users, same work, min", "sortedByNickname", Min(ours),
                                "stable_sort keyed in loop", Min(keyed), "bucket/stable_sort", 2, " ms");
        zmbench::PrintRatioLine("order of 20000 users, same work, median", "sortedByNickname",
                                zmbench::Percentile(ours, 0.5), "stable_sort keyed in loop",
                                zmbench::Percentile(keyed, 0.5), "bucket/stable_sort", 2, " ms");
    }
    const auto& build = reporter.times["BM_AddressBookBuild"];
    if (!build.empty()) {
        const double median = zmbench::Percentile(build, 0.5);
        std::printf("address book build of 20000 users: min %.2f ms, median %.2f ms (limit 200 ms: %s)\n", Min(build),
                    median, median < 200.0 ? "within" : "OVER");
    }
    return 0;
}
