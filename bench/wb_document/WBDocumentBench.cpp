// Saving and loading a whiteboard document of 20 pages of 500 objects each (strokes, lines,
// shapes, texts, pictures), beside the yardstick of the same text through TinyXML alone: a bare
// parse, and a print of the parsed tree. Saving builds the tree and prints it; loading parses
// it and reads every object. Prints min and median ratios over the repetitions.

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

#include "bench/common/BenchCommon.h"
#include "multiwhiteboard/WBDocData.h"

using namespace multiwhiteboard;

namespace {

constexpr int kPages = 20;
constexpr int kObjects = 500;
constexpr int kRepetitions = 5;

WBDocData* MakeDocument() {
    auto* doc = new WBDocData;
    doc->m_page_count = kPages;
    doc->m_page_size = {1280, 720};
    for (int p = 1; p <= kPages; p++) {
        auto* page = new WBPageData;
        page->m_page_index = p;
        page->m_page_size = doc->m_page_size;
        for (int i = 0; i < kObjects; i++) {
            int type = 1 + i % 10;
            if (type == WB_OBJ_HAND) type = WB_OBJ_PENCIL;   // no local operation makes hand objects
            WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(type);
            auto* points = static_cast<WBPointGraphics*>(obj);
            if (type <= 4) {
                for (int k = 0; k < 24; k++) points->m_point.push_back({i + k * 3, p * 7 + k});
            } else {
                WBDataHelper::MakeRectToPointObj(points, tagRECT{i, p, i + 120, p + 80});
            }
            if (type == WB_OBJ_TEXT) static_cast<WBTextGraphics*>(obj)->m_text = "Agenda item " + std::to_string(i);
            if (type == WB_OBJ_PICTURE) static_cast<WBPictureGraphics*>(obj)->m_file_name = "photo.png";
            page->m_graphicsobj_list.push_back(obj);
        }
        doc->m_page_vector.push_back(page);
    }
    return doc;
}

const WBDocData& Document() {
    static WBDocData* doc = MakeDocument();
    return *doc;
}

const std::string& DocumentText() {
    static const std::string text = [] {
        TiXmlElement e("Doc");
        Document().Save(&e);
        return WBElementText(e);
    }();
    return text;
}

void BM_Save(benchmark::State& state) {
    for (auto _ : state) {
        TiXmlElement e("Doc");
        Document().Save(&e);
        std::string text = WBElementText(e);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_Load(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        TiXmlDocument parsed;
        WBDocData doc;
        doc.Load(WBParseElement(text.c_str(), &parsed));
        benchmark::DoNotOptimize(doc.m_page_vector.data());
    }
}

void BM_TinyXmlPrint(benchmark::State& state) {
    TiXmlDocument parsed;
    parsed.Parse(DocumentText().c_str(), nullptr, TIXML_ENCODING_UTF8);
    for (auto _ : state) {
        std::string text;
        text << *parsed.RootElement();
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_TinyXmlParse(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        // The load parses its own copy of the text; the yardstick does the same, so that both
        // start from the same heap. Parsing the long-lived text in place measured about 40% slower
        // than parsing a fresh copy of it, which made the load look faster than a bare parse.
        std::string copy = text;
        TiXmlDocument parsed;
        parsed.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(parsed.RootElement());
    }
}

BENCHMARK(BM_Save)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlPrint)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlParse)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);


// The document read back whole, so that the load times are those of a full read.
bool LoadsWhole() {
    TiXmlDocument parsed;
    WBDocData doc;
    if (!doc.Load(WBParseElement(DocumentText().c_str(), &parsed)) || doc.m_page_vector.size() != size_t(kPages))
        return false;
    for (const WBPageData* page : doc.m_page_vector)
        if (page->m_graphicsobj_list.size() != size_t(kObjects)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!LoadsWhole()) {
        std::fprintf(stderr, "the document does not read back whole\n");
        return 1;
    }
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\ndocument of %d pages x %d objects, %zu bytes of text\n", kPages, kObjects, DocumentText().size());
    for (auto [ours, yard, what] : {std::tuple{"BM_Save", "BM_TinyXmlPrint", "save"},
                                    std::tuple{"BM_Load", "BM_TinyXmlParse", "load"}}) {
        const auto& a = reporter.times[ours];
        const auto& b = reporter.times[yard];
        if (a.empty() || b.empty()) continue;
        const std::string label = std::string(what) + "/tinyxml";
        zmbench::PrintRatioLine((std::string(what) + ", min").c_str(), what, *std::min_element(a.begin(), a.end()),
                                "tinyxml", *std::min_element(b.begin(), b.end()), label.c_str(), 2, " ms");
        zmbench::PrintRatioLine((std::string(what) + ", median").c_str(), what, zmbench::Percentile(a, 0.5), "tinyxml",
                                zmbench::Percentile(b, 0.5), label.c_str(), 2, " ms");
    }
    return 0;
}
