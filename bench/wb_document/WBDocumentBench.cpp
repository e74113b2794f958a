// Saving and loading a whiteboard document of 20 pages of 500 objects each (strokes, lines,
// shapes, texts, pictures), beside yardsticks of the same work through TinyXML alone. Saving
// builds the tree from the document's records and prints it; its yardstick builds the same tree
// (checked to print the same text) from plain records made once beforehand (each element's name,
// attribute texts and text, in document order) and prints it. Loading parses the text and reads
// every object; its yardstick is a bare parse. Every benchmark repeated, the repetitions
// interleaved in random order; prints min and median ratios.

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

// One node of the saved tree as a plain record: an element (its name, its attributes' texts) or,
// with no name, a text; depth 0 is the root.
struct Record {
    int depth;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
};

void Flatten(const TiXmlNode* node, int depth, std::vector<Record>* out) {
    if (const TiXmlElement* e = node->ToElement()) {
        Record r{depth, e->ValueStr(), {}, {}};
        for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
            r.attributes.emplace_back(a->Name(), a->Value());
        out->push_back(std::move(r));
        for (const TiXmlNode* c = e->FirstChild(); c != nullptr; c = c->NextSibling()) Flatten(c, depth + 1, out);
    } else if (const TiXmlText* t = node->ToText()) {
        out->push_back(Record{depth, {}, {}, t->ValueStr()});
    }
}

// The saved tree's records, in document order.
const std::vector<Record>& Records() {
    static const std::vector<Record> records = [] {
        TiXmlDocument parsed;
        parsed.Parse(DocumentText().c_str(), nullptr, TIXML_ENCODING_UTF8);
        std::vector<Record> out;
        if (parsed.RootElement() != nullptr) Flatten(parsed.RootElement(), 0, &out);
        return out;
    }();
    return records;
}

// The yardstick's save: the tree built with TinyXML from the records, then printed.
std::string TinyXmlSave(const std::vector<Record>& records) {
    TiXmlElement root(records.empty() ? "Doc" : records[0].name);
    for (const auto& [name, value] : records[0].attributes) root.SetAttribute(name, value);
    std::vector<TiXmlElement*> open{&root};
    for (size_t i = 1; i < records.size(); i++) {
        const Record& r = records[i];
        open.resize(size_t(r.depth));
        if (r.name.empty()) {
            open.back()->LinkEndChild(new TiXmlText(r.text));
            continue;
        }
        auto* e = new TiXmlElement(r.name);
        for (const auto& [name, value] : r.attributes) e->SetAttribute(name, value);
        open.back()->LinkEndChild(e);
        open.push_back(e);
    }
    std::string text;
    text << root;
    return text;
}

void BM_TinyXmlSave(benchmark::State& state) {
    const std::vector<Record>& records = Records();
    for (auto _ : state) {
        std::string text = TinyXmlSave(records);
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
BENCHMARK(BM_TinyXmlSave)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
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
    if (Records().empty() || TinyXmlSave(Records()) != DocumentText()) {
        std::fprintf(stderr, "the yardstick's tree does not print as the saved document\n");
        return 1;
    }
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true)) return 1;
    std::printf("\ndocument of %d pages x %d objects, %zu bytes of text, %zu nodes\n", kPages, kObjects,
                DocumentText().size(), Records().size());
    std::printf("save: the tree built from the document's records and printed, beside TinyXML building the same tree\n"
                "from plain records and printing it; load: the text parsed and every object read, beside a bare parse\n");
    for (auto [ours, yard, what] : {std::tuple{"BM_Save", "BM_TinyXmlSave", "save"},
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
