// Conference message codec throughput: serialise + frame (zlib) + unframe + parse of typical
// 1-8 KB "cmd" messages, next to raw zlib compress + uncompress of the same text, which is
// the floor the codec cannot beat. Prints messages per second of both and their ratio.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <zlib.h>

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

BENCHMARK(BM_CodecRoundTrip)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);
BENCHMARK(BM_RawZlib)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);

// Keeps messages per second of every run to print the ratio at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.real_accumulated_time <= 0)
                continue;
            rates[run.benchmark_name()] = static_cast<double>(run.iterations) / run.real_accumulated_time;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\ncmd messages per second: codec (serialise+zlib+unzip+parse) vs raw zlib compress+uncompress\n");
    for (int size : {1024, 2048, 4096, 8192}) {
        char codecName[64], zlibName[64];
        std::snprintf(codecName, sizeof(codecName), "BM_CodecRoundTrip/%d", size);
        std::snprintf(zlibName, sizeof(zlibName), "BM_RawZlib/%d", size);
        auto codec = reporter.rates.find(codecName);
        auto zlib = reporter.rates.find(zlibName);
        if (codec == reporter.rates.end() || zlib == reporter.rates.end())
            continue;
        std::printf("%5d bytes: codec %10.0f msg/s, raw zlib %10.0f msg/s, ratio codec/zlib %.3f\n", size,
                    codec->second, zlib->second, codec->second / zlib->second);
    }
    return 0;
}
