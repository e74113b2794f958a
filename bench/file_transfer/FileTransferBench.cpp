// File transfers over loopback: uploads and downloads of one large file and of many small
// files, packed with gzip or not, one transfer or four at once, against the fake file server
// on the real session layer (127.0.0.1). The yardstick is what a user would otherwise get from
// the same session layer: the same bytes sent as plain messages on one session (one message
// per 48 KiB block of the large file, one per small file), timed until the other end has them.
// Each repetition runs a case's transfer and its yardstick in turn, so load changes on a shared
// machine fall on both; prints MB/s of each run and the best and median ratio lines.
//
//   bench_file_transfer [--big-mib N] [--small-files N] [--runs N]
//
// Defaults: a 256 MiB file, 10,000 small files (512 to 4096 bytes), 3 repetitions. Four
// transfers at once carry a quarter each, so every case moves the same bytes.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/common/BenchCommon.h"
#include "filetransfer/FileSenderReceiver.h"
#include "tests/peers/filetransfer/SessionFileServer.h"
#include "tests/peers/sessionserver/SessionServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kSinkApp = 0x52;
constexpr uint32_t kBlock = filetransfer::FILECHANNEL_BLOCK_SIZE;
constexpr auto kBound = std::chrono::seconds(600);

struct Settings {
    uint32_t bigMiB = 256;
    uint32_t smallFiles = 10000;
    int runs = 3;
};

// Takes "--name N" or "--name=N" out of argv; false when an argument is unknown.
bool ParseArguments(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        const size_t eq = a.find('=');
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        }
        const long v = std::strtol(value.c_str(), nullptr, 10);
        if (v <= 0) return false;
        if (a == "--big-mib")
            s.bigMiB = static_cast<uint32_t>(v);
        else if (a == "--small-files")
            s.smallFiles = static_cast<uint32_t>(v);
        else if (a == "--runs")
            s.runs = static_cast<int>(v);
        else
            return false;
    }
    return true;
}

// Half of each 4 KiB random, half a repeated phrase: gzip has work both ways.
void FillContent(std::string& s, std::mt19937_64& gen) {
    static const char phrase[] = "the quick file crosses the session layer; ";
    for (size_t at = 0; at < s.size(); at += 8) {
        const uint64_t v = gen();
        const size_t k = std::min<size_t>(8, s.size() - at);
        if ((at / 2048) % 2 == 0)
            std::memcpy(&s[at], &v, k);
        else
            for (size_t i = 0; i < k; ++i) s[at + i] = phrase[(at + i) % (sizeof(phrase) - 1)];
    }
}

void WriteContent(const fs::path& path, uint64_t size, unsigned seed) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 gen(seed);
    std::string chunk;
    for (uint64_t left = size; left > 0;) {
        chunk.resize(static_cast<size_t>(std::min<uint64_t>(left, 4u << 20)));
        FillContent(chunk, gen);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        left -= chunk.size();
    }
}

// Counts bytes of data events and send-ready events of one side.
class Tally {
public:
    void Data(size_t n) {
        std::lock_guard<std::mutex> g(m_lock);
        m_bytes += n;
        m_cv.notify_all();
    }
    void Ready() {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_ready;
        m_cv.notify_all();
    }
    void Session(uint16_t id) {
        std::lock_guard<std::mutex> g(m_lock);
        m_session = id;
        m_cv.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> g(m_lock);
        m_bytes = 0;
    }
    bool WaitBytes(uint64_t n) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, kBound, [&] { return m_bytes >= n; });
    }
    uint16_t WaitSession() {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::seconds(10), [&] { return m_session != 0; });
        return m_session;
    }
    // Waits (at most a millisecond) for a send-ready after `seen`.
    void WaitReady(uint64_t seen) {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(1), [&] { return m_ready > seen; });
    }
    uint64_t ReadyCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_ready;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    uint64_t m_bytes = 0;
    uint64_t m_ready = 0;
    uint16_t m_session = 0;
};

// Ends of a set of transfers, from their notify callbacks (on the transfers' threads).
class Completion {
public:
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &Completion::OnEvent;
        n.dwUserData = reinterpret_cast<uintptr_t>(this);
        return n;
    }
    void Reset() {
        std::lock_guard<std::mutex> g(m_lock);
        m_finished = m_failed = 0;
    }
    // True when n finished and none failed.
    bool Wait(int n) {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, kBound, [&] { return m_failed > 0 || m_finished >= n; });
        return m_failed == 0 && m_finished >= n;
    }

private:
    static int OnEvent(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Completion*>(static_cast<uintptr_t>(user));
        std::lock_guard<std::mutex> g(self->m_lock);
        if (event == FILEMP_EVENT_FINISHED) ++self->m_finished;
        if (event == FILEMP_EVENT_FAILED) ++self->m_failed;
        self->m_cv.notify_all();
        return 1;
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_finished = 0;
    int m_failed = 0;
};

// The file server, a sink application for the plain messages on another port, and the
// client's session manager the transfers and the yardstick's session run on.
class Rig {
public:
    Rig() {
        ok = stack.Ok() && files.Start() && sink.Start(kSinkApp, 0) && client.Start();
        if (!ok) return;
        clientSession = client.Connect(sink.AddrLink("TCP"), SESSIONTYPE_0, kSinkApp);
        sinkSession = sinkSide.WaitSession();
        ok = clientSession != 0 && clientSide.WaitSession() == clientSession && sinkSession != 0;
    }
    ~Rig() {
        client.Stop();
        sink.Stop();
        files.Stop();
    }

    // Sends messages of the given sizes from one end; returns seconds until the other end had
    // them all.
    double Plain(bool up, const std::vector<uint32_t>& sizes) {
        zmpeer::SessionEndpoint& from = up ? static_cast<zmpeer::SessionEndpoint&>(client) : sink;
        Tally& own = up ? clientSide : sinkSide;
        Tally& other = up ? sinkSide : clientSide;
        const uint16_t session = up ? clientSession : sinkSession;
        other.Reset();
        uint64_t total = 0;
        const auto start = Clock::now();
        for (uint32_t n : sizes) {
            const std::string& m = Message(n);
            for (;;) {
                const uint64_t seen = own.ReadyCount();
                if (from.Send(session, m) != E_PENDING) break;
                own.WaitReady(seen);
            }
            total += n;
        }
        if (!other.WaitBytes(total)) return -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Runs one transfer per source (uploads, whose files are added to `stored`) or per stored
    // file (downloads into folders below `into`) at once; returns seconds until all finished,
    // -1 on a failure.
    double Upload(const std::vector<fs::path>& sources, uint8_t compress, std::vector<_GUID>& stored) {
        std::vector<std::unique_ptr<filetransfer::CFileSender>> senders;
        done.Reset();
        const auto start = Clock::now();
        for (size_t i = 0; i < sources.size(); ++i) {
            auto s = std::make_unique<filetransfer::CFileSender>();
            s->Init(&client.Manager(), stack.Alloc());
            s->SetTempRoot(temp.c_str());
            const _GUID file = NextGuid();
            if (FAILED(s->Start(file, static_cast<uint32_t>(i + 1), 7, 99, zmpeer::SessionFileServer::kAppId,
                                files.AddrLink().c_str(), compress, sources[i].c_str(), nullptr, done.Notify())))
                return -1;
            stored.push_back(file);
            senders.push_back(std::move(s));
        }
        const bool ok = done.Wait(static_cast<int>(sources.size()));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& s : senders) s->Stop(true);
        return ok ? seconds : -1;
    }
    double Download(const std::vector<_GUID>& stored, const fs::path& into) {
        std::vector<std::unique_ptr<filetransfer::CFileReceiver>> receivers;
        done.Reset();
        const auto start = Clock::now();
        for (size_t i = 0; i < stored.size(); ++i) {
            auto r = std::make_unique<filetransfer::CFileReceiver>();
            r->Init(&client.Manager(), stack.Alloc());
            r->SetTempRoot(temp.c_str());
            const std::string folder = (into / std::to_string(i)).string();
            if (FAILED(r->Start(stored[i], static_cast<uint32_t>(i + 1), 7, 99, zmpeer::SessionFileServer::kAppId,
                                files.AddrLink().c_str(), folder.c_str(), nullptr, false, done.Notify())))
                return -1;
            receivers.push_back(std::move(r));
        }
        const bool ok = done.Wait(static_cast<int>(stored.size()));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& r : receivers) r->Stop(true);
        return ok ? seconds : -1;
    }
    // Lets the server forget uploads.
    void Forget(const std::vector<_GUID>& stored) {
        for (const _GUID& f : stored) files.Server().ServeFiles(f, {});
    }

    bool ok = false;
    std::string temp;

private:
    _GUID NextGuid() {
        _GUID g{0xF11E0000u + ++m_guids, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
        return g;
    }
    const std::string& Message(uint32_t n) {
        std::string& m = m_messages[n];
        if (m.size() != n) {
            std::mt19937_64 gen(n);
            m.assign(n, '\0');
            FillContent(m, gen);
        }
        return m;
    }

    zmpeer::SessionStack stack;
    zmpeer::SessionFileServer files{stack};
    Tally sinkSide, clientSide;
    zmpeer::SessionServer sink{stack, [this](const zmpeer::SessionEvent& e) { OnEvent(sinkSide, e); }};
    zmpeer::SessionEndpoint client{stack, [this](const zmpeer::SessionEvent& e) { OnEvent(clientSide, e); }};
    uint16_t clientSession = 0;
    uint16_t sinkSession = 0;
    Completion done;
    uint32_t m_guids = 0;
    std::map<uint32_t, std::string> m_messages;

    static void OnEvent(Tally& side, const zmpeer::SessionEvent& e) {
        if (e.code == SESSION_EVENT_DATA) side.Data(e.data.size());
        if (e.code == SESSION_EVENT_SENDREADY) side.Ready();
        if (e.code == SESSION_EVENT_CREATED || e.code == SESSION_EVENT_ACCEPTED) side.Session(e.session);
    }
};

// One case: what goes (the sources of one or four transfers) and its bytes as messages.
struct Case {
    std::string what;
    std::vector<fs::path> sources;
    std::vector<uint32_t> messages;
    uint64_t bytes = 0;
};

struct Figures {
    std::vector<double> transfer, plain;  // MB/s per run
};

double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void Report(const std::string& what, const Figures& f) {
    if (f.transfer.empty() || f.plain.empty()) {
        std::printf("%s: no complete run\n", what.c_str());
        return;
    }
    zmbench::PrintRatioLine((what + ", best").c_str(), "transfer", Best(f.transfer), "plain messages", Best(f.plain),
                            "transfer/plain", 1, " MB/s");
    zmbench::PrintRatioLine((what + ", median").c_str(), "transfer", zmbench::Percentile(f.transfer, 0.5),
                            "plain messages", zmbench::Percentile(f.plain, 0.5), "transfer/plain", 1, " MB/s");
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: %s [--big-mib N] [--small-files N] [--runs N]\n", argv[0]);
        return 1;
    }
    const fs::path root = fs::temp_directory_path() / ("bench_file_transfer-" + std::to_string(::getpid()));
    fs::create_directories(root / "tmp");

    // Sources: the large file whole and in quarters, the small files in one folder and in four.
    const uint64_t big = uint64_t(settings.bigMiB) << 20;
    std::vector<Case> cases(4);
    cases[0].what = std::to_string(settings.bigMiB) + " MiB file, 1 transfer";
    cases[0].sources = {root / "big1" / "big.bin"};
    WriteContent(cases[0].sources[0], big, 1);
    cases[1].what = std::to_string(settings.bigMiB) + " MiB file, 4 transfers";
    for (int i = 0; i < 4; ++i) {
        cases[1].sources.push_back(root / "big4" / std::to_string(i) / "big.bin");
        WriteContent(cases[1].sources.back(), big / 4, 10 + i);
    }
    for (Case* c : {&cases[0], &cases[1]})
        for (const fs::path& p : c->sources)
            for (uint64_t left = fs::file_size(p); left > 0; left -= std::min<uint64_t>(left, kBlock))
                c->messages.push_back(static_cast<uint32_t>(std::min<uint64_t>(left, kBlock)));
    std::mt19937 sizes(3);
    cases[2].what = std::to_string(settings.smallFiles) + " small files, 1 transfer";
    cases[2].sources = {root / "small1"};
    cases[3].what = std::to_string(settings.smallFiles) + " small files, 4 transfers";
    for (int i = 0; i < 4; ++i) cases[3].sources.push_back(root / "small4" / std::to_string(i));
    for (uint32_t i = 0; i < settings.smallFiles; ++i) {
        const uint32_t n = 512 + sizes() % 3585;
        const std::string name = "f" + std::to_string(i) + ".dat";
        WriteContent(cases[2].sources[0] / name, n, 100 + i);
        WriteContent(cases[3].sources[i % 4] / name, n, 100 + i);
        cases[2].messages.push_back(n);
        cases[3].messages.push_back(n);
    }
    for (Case& c : cases)
        for (uint32_t n : c.messages) c.bytes += n;

    int result = 0;
    {
        Rig rig;
        rig.temp = (root / "tmp").string();
        if (!rig.ok) {
            std::fprintf(stderr, "the session stack did not start\n");
            fs::remove_all(root);
            return 1;
        }
        std::printf("%d repetitions; MB/s = 10^6 bytes of file content per second\n", settings.runs);
        for (Case& c : cases) {
            for (uint8_t compress : {0, 1}) {
                const std::string label = c.what + (compress ? ", gzip" : ", plain");
                Figures up, down;
                for (int r = 0; r < settings.runs; ++r) {
                    std::vector<_GUID> stored;
                    const double tu = rig.Upload(c.sources, compress, stored);
                    const double pu = rig.Plain(true, c.messages);
                    const double td = tu > 0 ? rig.Download(stored, root / "down") : -1;
                    const double pd = rig.Plain(false, c.messages);
                    rig.Forget(stored);
                    // Packed and unpacked copies stay in the temporary folder.
                    fs::remove_all(root / "down");
                    fs::remove_all(root / "tmp");
                    fs::create_directories(root / "tmp");
                    if (tu <= 0 || td <= 0 || pu <= 0 || pd <= 0) {
                        std::printf("%s: run %d failed\n", label.c_str(), r + 1);
                        result = 1;
                        continue;
                    }
                    up.transfer.push_back(c.bytes / tu / 1e6);
                    up.plain.push_back(c.bytes / pu / 1e6);
                    down.transfer.push_back(c.bytes / td / 1e6);
                    down.plain.push_back(c.bytes / pd / 1e6);
                    std::printf("%s, run %d: up %.1f MB/s (plain %.1f), down %.1f MB/s (plain %.1f)\n", label.c_str(),
                                r + 1, up.transfer.back(), up.plain.back(), down.transfer.back(),
                                down.plain.back());
                    std::fflush(stdout);
                }
                Report("upload, " + label, up);
                Report("download, " + label, down);
                std::fflush(stdout);
            }
        }
    }
    fs::remove_all(root);
    return result;
}
