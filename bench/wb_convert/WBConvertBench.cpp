// A pencil stroke of 10 000 points through the whiteboard converters: core object → record (one
// "{x, y}" text per point) beside formatting the same points with snprintf, and record → core
// object (each text read back and truncated) beside parsing the same texts with strtod. Both
// sides of a pair do the same work per point (one text made, or one text read into two integer
// coordinates); repetitions interleaved; prints min and median ratios per direction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"
#include "bench/common/BenchCommon.h"

namespace {

constexpr int kPoints = 10000;
constexpr int kRepetitions = 9;

const multiwhiteboard::WBPencilGraphics& Stroke() {
    static multiwhiteboard::WBPencilGraphics* const stroke = [] {
        auto* s = new multiwhiteboard::WBPencilGraphics();
        for (int i = 0; i < kPoints; ++i) s->m_point.push_back({100 + (i * 7) % 1900, 50 + (i * 13) % 1000});
        return s;
    }();
    return *stroke;
}

const WBGraphicsObj& Record() {
    static const std::shared_ptr<WBGraphicsObj> record = wbconvert::RecordFromGraphicsObj(&Stroke());
    return *record;
}

void BM_CoreToRecord(benchmark::State& state) {
    for (auto _ : state) {
        auto record = wbconvert::RecordFromGraphicsObj(&Stroke());
        benchmark::DoNotOptimize(record.get());
    }
}

void BM_Snprintf(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> texts;
        texts.reserve(Stroke().m_point.size());
        char buf[64];
        for (const tagPOINT& p : Stroke().m_point) {
            const int n = std::snprintf(buf, sizeof buf, "{%g, %g}", double(p.x), double(p.y));
            texts.emplace_back(buf, static_cast<size_t>(n));
        }
        benchmark::DoNotOptimize(texts.data());
    }
}

void BM_RecordToCore(benchmark::State& state) {
    for (auto _ : state) {
        multiwhiteboard::WBLineGraphics obj;
        wbconvert::FillCoreObjectFromRecord(Record(), &obj);
        benchmark::DoNotOptimize(obj.m_point.data());
    }
}

void BM_Strtod(benchmark::State& state) {
    const auto& texts = dynamic_cast<const WBPointGraphics&>(Record()).m_point;
    for (auto _ : state) {
        std::vector<tagPOINT> points;
        points.reserve(texts.size());
        for (const std::string& t : texts) {
            char* end = nullptr;
            const double x = std::strtod(t.c_str() + 1, &end);
            const double y = std::strtod(end + 1, nullptr);
            points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
        }
        benchmark::DoNotOptimize(points.data());
    }
}

BENCHMARK(BM_CoreToRecord)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snprintf)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordToCore)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Strtod)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    Record();
    zmbench::RepetitionReporter reporter;   // us per iteration
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    const struct {
        const char* what;
        const char* ours;
        const char* oursLabel;
        const char* yardstick;
        const char* yardstickLabel;
    } pairs[] = {
        {"core to record, 10000 points", "BM_CoreToRecord", "converter", "BM_Snprintf", "snprintf"},
        {"record to core, 10000 points", "BM_RecordToCore", "converter", "BM_Strtod", "strtod"},
    };
    for (const auto& p : pairs) {
        const auto& ours = reporter.times[p.ours];
        const auto& yard = reporter.times[p.yardstick];
        if (ours.empty() || yard.empty()) continue;
        const std::string label = std::string(p.oursLabel) + "/" + p.yardstickLabel;
        zmbench::PrintRatioLine((std::string(p.what) + ", min").c_str(), p.oursLabel, Min(ours), p.yardstickLabel,
                                Min(yard), label.c_str(), 1, " us");
        zmbench::PrintRatioLine((std::string(p.what) + ", median").c_str(), p.oursLabel,
                                zmbench::Percentile(ours, 0.5), p.yardstickLabel, zmbench::Percentile(yard, 0.5),
                                label.c_str(), 1, " us");
    }
    return 0;
}
