// Conference message codec throughput: serialise + frame (zlib) + unframe + parse of typical
// 1-8 KB "cmd" messages, next to two yardsticks on the same text: zlib streams kept for every
// message (deflateReset/inflateReset, as the codec keeps its own) with the same serialise and
// parse around them, which is the same work done plainly; and zlib alone through
// compress/uncompress, which sets zlib up on each call and neither serialises nor parses (a
// floor, not a like-for-like). Each runs five times; prints messages per second of the best
// and the median runs and their ratios.
#include <benchmark/benchmark.h>

#include "bench/common/BenchCommon.h"
#include <tinyxml.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framecore/base/WXmlParser.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/protocol/XmlMsgCodec.h"
#include "tests/support/StandaloneSessionManager.h"

namespace {

// The codec needs a sender even when only framing; this one is never called.
class NullSender : public zmtest::StandaloneSessionManager {
public:
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
};

// A user list message of about the given size: what a room sends when many users enter.
void BuildMessage(TiXmlElement& cmd, size_t bytes) {
    WXmlParser_SetCommand(&cmd, 6602);
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        auto* user = new TiXmlElement("User");
        cmd.LinkEndChild(user);
        WXmlParser_AddFieldValue(user, "UserID", 100000 + i * 7);
        WXmlParser_AddFieldValue(user, "Right", 2);
        WXmlParser_AddFieldValue(user, "Name", ("user" + std::to_string(i * 31)).c_str());
        WXmlParser_AddFieldValue(user, "DisplayName", ("Display Name " + std::to_string(i)).c_str());
        WXmlParser_AddFieldValue(user, "DataState", i % 3);
        text.clear();
        CXmlMsgCodec::Serialize(cmd, text);
    }
}

void BM_CodecRoundTrip(benchmark::State& state) {
    NullSender sender;
    CXmlMsgCodec writer, reader;
    writer.Init(&sender, 1);
    reader.Init(&sender, 1);
    TiXmlElement cmd("cmd");
    BuildMessage(cmd, static_cast<size_t>(state.range(0)));
    TiXmlElement parsed("cmd");
    size_t textBytes = 0;
    for (auto _ : state) {
        unsigned char* frame = nullptr;
        uint32_t frameLen = 0;
        if (!writer.EncodeCmd(cmd, frame, frameLen) || !reader.DecodeCmd(frame, frameLen, parsed)) {
            state.SkipWithError("codec failed");
            break;
        }
        benchmark::DoNotOptimize(parsed.FirstChild());
    }
    std::string text;
    CXmlMsgCodec::Serialize(cmd, text);
    textBytes = text.size();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textBytes));
}

void BM_RawZlib(benchmark::State& state) {
    TiXmlElement cmd("cmd");
    BuildMessage(cmd, static_cast<size_t>(state.range(0)));
    std::string text;
    CXmlMsgCodec::Serialize(cmd, text);
    std::vector<unsigned char> packed(compressBound(text.size()));
    std::vector<unsigned char> unpacked(0x10000);
    for (auto _ : state) {
        uLongf packedLen = packed.size();
        uLongf unpackedLen = unpacked.size();
        if (compress(packed.data(), &packedLen, reinterpret_cast<const Bytef*>(text.data()), text.size()) != Z_OK ||
            uncompress(unpacked.data(), &unpackedLen, packed.data(), packedLen) != Z_OK) {
            state.SkipWithError("zlib failed");
            break;
        }
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Serialise, deflate on a kept stream, inflate on a kept stream, parse: the codec's work
// without the codec.
void BM_KeptZlibStreams(benchmark::State& state) {
    TiXmlElement cmd("cmd");
    BuildMessage(cmd, static_cast<size_t>(state.range(0)));
    z_stream deflater{}, inflater{};
    if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inflater) != Z_OK) {
        state.SkipWithError("zlib init failed");
        return;
    }
    std::vector<unsigned char> packed(0x10000), unpacked(0x10000);
    std::string text;
    size_t textBytes = 0;
    for (auto _ : state) {
        text.clear();
        CXmlMsgCodec::Serialize(cmd, text);
        textBytes = text.size();
        deflateReset(&deflater);
        deflater.next_in = reinterpret_cast<Bytef*>(text.data());
        deflater.avail_in = static_cast<uInt>(text.size());
        deflater.next_out = packed.data();
        deflater.avail_out = static_cast<uInt>(packed.size());
        inflateReset(&inflater);
        bool ok = deflate(&deflater, Z_FINISH) == Z_STREAM_END;
        inflater.next_in = packed.data();
        inflater.avail_in = static_cast<uInt>(packed.size() - deflater.avail_out);
        inflater.next_out = unpacked.data();
        inflater.avail_out = static_cast<uInt>(unpacked.size());
        ok = ok && inflate(&inflater, Z_FINISH) == Z_STREAM_END;
        TiXmlDocument doc;
        const size_t n = unpacked.size() - inflater.avail_out;
        std::string back(reinterpret_cast<const char*>(unpacked.data()), n);
        doc.Parse(back.c_str());
        if (!ok || doc.Error()) {
            state.SkipWithError("zlib or parse failed");
            break;
        }
        benchmark::DoNotOptimize(doc.FirstChild());
    }
    deflateEnd(&deflater);
    inflateEnd(&inflater);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textBytes));
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_CodecRoundTrip)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)->Repetitions(kRepetitions);
BENCHMARK(BM_KeptZlibStreams)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)->Repetitions(kRepetitions);
BENCHMARK(BM_RawZlib)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)->Repetitions(kRepetitions);

// Keeps messages per second of every run to print the ratio at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.real_accumulated_time <= 0)
                continue;
            rates[run.run_name.function_name + "/" + run.run_name.args].push_back(
                static_cast<double>(run.iterations) / run.real_accumulated_time);
        }
    }
    std::map<std::string, std::vector<double>> rates;
};

}  // namespace

int main(int argc, char** argv) {
    RateReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    auto best = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\ncmd messages per second, best | median of %d runs; ratio = codec / yardstick (above 1: codec "
                "faster)\n",
                kRepetitions);
    for (int size : {1024, 2048, 4096, 8192}) {
        const std::string arg = "/" + std::to_string(size);
        const auto& codec = reporter.rates["BM_CodecRoundTrip" + arg];
        if (codec.empty()) continue;
        for (const char* yard : {"BM_KeptZlibStreams", "BM_RawZlib"}) {
            const auto& y = reporter.rates[yard + arg];
            if (y.empty()) continue;
            std::printf("%5d bytes: codec %9.0f | %9.0f, %-18s %9.0f | %9.0f, ratio best %.3f median %.3f\n", size,
                        best(codec), median(codec), yard + 3, best(y), median(y), best(codec) / best(y),
                        median(codec) / median(y));
        }
    }
    return 0;
}
