// Shared whiteboards between participants, on the real session layer over 127.0.0.1:
//  - sustained object changes per second from A's component through the fake whiteboard server
//    to B's listener, beside the same number of plain session messages of the same size relayed
//    by a plain session server from one client to another (same pacing window both sides);
//  - the time for a participant C to join a document of 10,000 objects (session, log-in,
//    document in chunks, boards and objects made) until its listener has the document, beside
//    the same bytes fetched as plain session messages in chunks of the same size, and a bare
//    TinyXML parse of the document text.
// Several repetitions of each, interleaved; min and median times and the ratio lines.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "multiwhiteboard/WBGraphicsObj.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"

using namespace multiwhiteboard;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kChanges = 2000;
constexpr int kWindow = 200;  // changes in flight at most, both sides
const int kDocObjects = std::getenv("WB_BENCH_OBJECTS") ? std::atoi(std::getenv("WB_BENCH_OBJECTS")) : 10000;
constexpr uint32_t kChunk = 16000;
constexpr int kRepetitions = 5;
constexpr uint16_t kPlainApp = 0x66;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Counts the object changes it hears; the rest is recorded as usual.
class CountingListener : public wbtest::RecordingNotify {
public:
    void OnModifyWBObject(uint32_t, int32_t, Obj*) override { modified.fetch_add(1); }
    void OnAddWBObject(uint32_t, int32_t, Obj*) override {}
    std::atomic<int> modified{0};
};

WBGraphicsObj* Rect(uint32_t id, int32_t shift) {
    WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(WB_OBJ_RECT);
    obj->m_id = id;
    WBDataHelper::MakeRectToPointObj(static_cast<WBPointGraphics*>(obj), tagRECT{shift, 20, 110 + shift, 220});
    return obj;
}

// A plain session server that relays every data message to every other session, and answers a
// 1-byte "get" with `doc` in chunks.
class PlainRelay {
public:
    explicit PlainRelay(zmpeer::SessionStack& stack)
        : m_server(stack, [this](const zmpeer::SessionEvent& e) { OnEvent(e); }) {}
    bool Start() { return m_server.Start(kPlainApp, 0); }
    std::string AddrLink() { return m_server.AddrLink("TCP"); }
    std::string doc;

private:
    void OnEvent(const zmpeer::SessionEvent& e) {
        if (e.code == SESSION_EVENT_ACCEPTED || e.code == SESSION_EVENT_CREATED) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_sessions.push_back(e.session);
        }
        if (e.code != SESSION_EVENT_DATA) return;
        if (e.data.size() == 1) {
            for (size_t at = 0; at < doc.size(); at += kChunk) Send(e.session, doc.substr(at, kChunk));
            return;
        }
        std::vector<uint16_t> sessions;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            sessions = m_sessions;
        }
        for (uint16_t s : sessions)
            if (s != e.session) Send(s, e.data);
    }
    void Send(uint16_t s, const std::string& bytes) {
        for (int tries = 0; tries < 100000 && m_server.Send(s, bytes) == static_cast<HRESULT>(0x8000000A); tries++)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    zmpeer::SessionServer m_server;
    std::mutex m_mutex;
    std::vector<uint16_t> m_sessions;
};

// A plain client counting the data messages and bytes it gets.
struct PlainClient {
    explicit PlainClient(zmpeer::SessionStack& stack)
        : endpoint(stack, [this](const zmpeer::SessionEvent& e) {
              if (e.code == SESSION_EVENT_CREATED) created = true;
              if (e.code == SESSION_EVENT_DATA) {
                  messages.fetch_add(1);
                  bytes.fetch_add(e.data.size());
              }
          }) {}
    bool Connect(const std::string& addr) {
        if (!endpoint.Start()) return false;
        session = endpoint.Connect(addr, SESSIONTYPE_0, kPlainApp);
        return session != 0 && WaitFor([&] { return created.load(); });
    }
    void Send(const std::string& b) {
        for (int tries = 0; tries < 100000 && endpoint.Send(session, b) == static_cast<HRESULT>(0x8000000A); tries++)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    zmpeer::SessionEndpoint endpoint;
    uint16_t session = 0;
    std::atomic<bool> created{false};
    std::atomic<int> messages{0};
    std::atomic<size_t> bytes{0};
};

struct Stats {
    std::vector<double> seconds;
    double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

void Print(const char* name, const Stats& s, double items) {
    std::printf("%-40s min %9.4f s  median %9.4f s", name, s.Min(), s.Median());
    if (items > 0) std::printf("  (%.0f/s at the median)", items / s.Median());
    std::printf("\n");
}

void Ratio(const char* what, const Stats& a, const Stats& b) {
    std::printf("ratio %-48s min %6.2f  median %6.2f\n", what, a.Min() / b.Min(), a.Median() / b.Median());
}

}  // namespace

int main() {
    zmpeer::SessionStack stack;
    zmpeer::FakeWhiteboardServer server(stack);
    server.SetChunkSize(kChunk);
    if (!stack.Ok() || !server.SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>") || !server.Start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    wbtest::Participant a(stack), b(stack);
    CountingListener heardAtB;
    if (!a.Ok() || !b.Ok() || a.Join(1, server.AddrLink(), zmpeer::FakeWhiteboardServer::kAppId) != 0 ||
        b.Create(WB_OPENMODE_NETSHARE, 2, server.AddrLink(), zmpeer::FakeWhiteboardServer::kAppId, &heardAtB) != 0 ||
        !WaitFor([&] { return a.notify.Has("GetDocRep") && heardAtB.Has("GetDocRep"); })) {
        std::fprintf(stderr, "participants did not join\n");
        return 1;
    }
    a.wb->SetAccessMode(wbtest::kFullAccess);
    b.wb->SetAccessMode(wbtest::kFullAccess);
    const uint32_t board = a.wb->Open(1, 0, "Bench", nullptr, 0);
    a.wb->AddObject(board, 1, Rect(1, 0));
    if (board == 0 || !WaitFor([&] { return heardAtB.Has("WBReady " + std::to_string(board)); })) {
        std::fprintf(stderr, "no board\n");
        return 1;
    }
    // One change, to learn its size on the wire.
    a.wb->ModifyObject(board, 1, Rect(1, 1));
    WaitFor([&] { return heardAtB.modified.load() == 1; });
    const auto blocks = server.Received(WB_MSG_MODIFYDOCNODE);
    const size_t changeBytes = blocks.empty() ? 100 : blocks.back().bytes.size();

    PlainRelay relay(stack);
    PlainClient x(stack), y(stack);
    if (!relay.Start() || !x.Connect(relay.AddrLink()) || !y.Connect(relay.AddrLink())) {
        std::fprintf(stderr, "plain sessions did not start\n");
        return 1;
    }

    // The document of 10,000 objects, as the server keeps it.
    std::string docText;
    {
        TiXmlDocument tree;
        tree.Parse(server.Document().c_str());
        TiXmlElement* item = tree.RootElement()->FirstChildElement("WBItem");
        TiXmlElement* page = item ? item->FirstChildElement("Doc")->FirstChildElement("Page") : nullptr;
        TiXmlElement* obj = page ? page->FirstChildElement("Obj") : nullptr;
        if (obj == nullptr) {
            std::fprintf(stderr, "no object in the document\n");
            return 1;
        }
        for (int i = 2; i <= kDocObjects; i++) {
            TiXmlElement copy(*obj);
            copy.SetAttribute("ID", i);
            page->InsertEndChild(copy);
        }
        TiXmlPrinter printer;
        tree.Accept(&printer);
        docText = printer.CStr();
    }
    relay.doc = docText;

    Stats wbChanges, plainChanges, wbJoin, plainFetch, parse;
    int shift = 2;
    for (int rep = 0; rep < kRepetitions; rep++) {
        // Whiteboard changes, paced by what B heard.
        const int base = heardAtB.modified.load();
        auto start = Clock::now();
        for (int i = 0; i < kChanges; i++) {
            while (i - (heardAtB.modified.load() - base) >= kWindow) std::this_thread::yield();
            a.wb->ModifyObject(board, 1, Rect(1, shift++));
        }
        if (!WaitFor([&] { return heardAtB.modified.load() - base >= kChanges; })) {
            std::fprintf(stderr, "changes lost: %d of %d\n", heardAtB.modified.load() - base, kChanges);
            return 1;
        }
        wbChanges.seconds.push_back(Seconds(Clock::now() - start));

        // The same count and sizes as plain session messages, X -> relay -> Y.
        const std::string message(changeBytes, 'm');
        const int plainBase = y.messages.load();
        start = Clock::now();
        for (int i = 0; i < kChanges; i++) {
            while (i - (y.messages.load() - plainBase) >= kWindow) std::this_thread::yield();
            x.Send(message);
        }
        if (!WaitFor([&] { return y.messages.load() - plainBase >= kChanges; })) {
            std::fprintf(stderr, "plain messages lost\n");
            return 1;
        }
        plainChanges.seconds.push_back(Seconds(Clock::now() - start));

        // C joins the document of 10,000 objects.
        server.SetDocument(docText);
        {
            wbtest::Participant c(stack);
            start = Clock::now();
            if (!c.Ok() || c.Join(3, server.AddrLink(), zmpeer::FakeWhiteboardServer::kAppId) != 0 ||
                !WaitFor([&] { return c.notify.Has("GetDocRep"); })) {
                std::fprintf(stderr, "C did not join: %s\n", ::testing::PrintToString(c.notify.Calls()).c_str());
                return 1;
            }
            wbJoin.seconds.push_back(Seconds(Clock::now() - start));
            if (c.notify.TakenPicture().find("ID=\"" + std::to_string(kDocObjects) + "\"") == std::string::npos ||
                c.wb->GetCount() != 1) {
                std::fprintf(stderr, "C's document is not whole\n");
                return 1;
            }
        }

        // The same bytes fetched in the same chunks over a plain session.
        {
            PlainClient z(stack);
            start = Clock::now();
            if (!z.Connect(relay.AddrLink())) return 1;
            z.Send("g");
            if (!WaitFor([&] { return z.bytes.load() >= docText.size(); })) {
                std::fprintf(stderr, "plain fetch incomplete\n");
                return 1;
            }
            plainFetch.seconds.push_back(Seconds(Clock::now() - start));
        }

        // A bare parse of the document text.
        start = Clock::now();
        TiXmlDocument parsed;
        parsed.Parse(docText.c_str());
        parse.seconds.push_back(Seconds(Clock::now() - start));
        if (parsed.Error()) return 1;
    }

    std::printf("%d object changes of %zu bytes (window %d); document of %d objects, %zu bytes, chunks of %u\n",
                kChanges, changeBytes, kWindow, kDocObjects, docText.size(), kChunk);
    Print("whiteboard changes A -> B", wbChanges, kChanges);
    Print("plain session messages X -> Y", plainChanges, kChanges);
    Print("whiteboard join of C", wbJoin, 0);
    Print("plain fetch of the same bytes", plainFetch, 0);
    Print("TinyXML parse of the document", parse, 0);
    Ratio("whiteboard changes / plain messages (time)", wbChanges, plainChanges);
    Ratio("whiteboard join / plain fetch (time)", wbJoin, plainFetch);
    Ratio("whiteboard join / TinyXML parse (time)", wbJoin, parse);
    return 0;
}
