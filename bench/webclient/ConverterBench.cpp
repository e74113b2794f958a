// A page of 5,000 company contacts with Chinese display names converted into the app's record
// (ConvertPageUserListToObj: a record per contact, its three wide texts as UTF-8), beside a plain
// loop that converts the same UTF-32 texts with WBASELIB::ConvertUnicodeToUtf8 into the same
// 256-byte buffers and keeps each result as a text. The difference is what the records cost
// beyond the text conversion. Repetitions of the two take turns in random order; prints the
// min and median ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/WebResultConverters.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTextConv.h"

namespace {

constexpr int kContacts = 5000;
constexpr int kRepetitions = 9;

// A company page as the web client reads it: account names, display names of two to four
// common Chinese characters, sometimes with a department prefix, and the empty department name
// the reader leaves.
const meetingmanager::PageUserList& Page() {
    static const meetingmanager::PageUserList page = [] {
        const std::wstring surnames = L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
        const std::wstring given = L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚";
        const std::wstring departments[] = {L"", L"销售部·", L"研发中心·", L"市场部·"};
        std::mt19937 random(20261216);
        meetingmanager::PageUserList p;
        p.rep.resCode = 1;
        p.rep.resMessage = "success";
        p.currentPage = 1;
        p.pageSize = kContacts;
        p.totalRowsAmount = kContacts * 3;
        p.userList.resize(kContacts);
        for (int i = 0; i < kContacts; ++i) {
            meetingmanager::OnlineUserInfo& u = p.userList[i];
            u.ID = 100000 + i;
            u.deptId = 3000 + static_cast<int32_t>(random() % 40);
            u.sortId = static_cast<uint32_t>(i);
            u.name = L"user" + std::to_wstring(100000 + i);
            u.nickname = departments[random() % 4];
            u.nickname += surnames[random() % surnames.size()];
            for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k)
                u.nickname += given[random() % given.size()];
            u.typeFlag = meetingmanager::ContactUserCompany;
        }
        return p;
    }();
    return page;
}

void BM_ConvertPageUserList(benchmark::State& state) {
    const meetingmanager::PageUserList& page = Page();
    for (auto _ : state) {
        tagPageUserListObj record;
        ConvertPageUserListToObj(page, &record);
        benchmark::DoNotOptimize(record.userList.data());
    }
}

void BM_PlainUtf32ToUtf8(benchmark::State& state) {
    const meetingmanager::PageUserList& page = Page();
    for (auto _ : state) {
        std::vector<std::string> texts;
        texts.reserve(page.userList.size() * 3);
        for (const meetingmanager::OnlineUserInfo& u : page.userList) {
            for (const std::wstring* wide : {&u.name, &u.nickname, &u.depName}) {
                char buffer[256] = {};
                WBASELIB::ConvertUnicodeToUtf8(wide->c_str(), buffer, sizeof(buffer));
                texts.emplace_back(buffer);
            }
        }
        benchmark::DoNotOptimize(texts.data());
    }
}

BENCHMARK(BM_ConvertPageUserList)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainUtf32ToUtf8)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    const auto& ours = reporter.times["BM_ConvertPageUserList"];
    const auto& plain = reporter.times["BM_PlainUtf32ToUtf8"];
    if (ours.empty() || plain.empty()) return 0;
    std::printf("\n");
    zmbench::PrintRatioLine("page of 5000 contacts, min", "ConvertPageUserListToObj", Min(ours), "plain loop",
                            Min(plain), "converter/plain", 1, " us");
    zmbench::PrintRatioLine("page of 5000 contacts, median", "ConvertPageUserListToObj", zmbench::Percentile(ours, 0.5),
                            "plain loop", zmbench::Percentile(plain, 0.5), "converter/plain", 1, " us");
    return 0;
}
