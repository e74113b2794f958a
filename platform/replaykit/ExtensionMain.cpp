#include "platform/replaykit/ExtensionMain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/replaykit/RPBroadcastSampleHandler.h"
#include "platform/replaykit/ScreenSource.h"
#include "platform/replaykit/SharedScreen.h"

namespace zmplatform {

namespace {

struct HostOptions {
    std::string principal = "SampleHandler";
    uint32_t format = zmmedia::kPixelFormat32BGRA;
    int width = 1080, height = 1920;
    int64_t orientation = 1;
    int fps = 30;
    uint64_t frames = 0;
    int controlPort = 0;
    bool appScreen = false;  // --source screen
};

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "QVTHostVnc: %s\nusage: QVTHostVnc [--source synthetic|screen] [--format BGRA|420f|f420] [--size WxH] "
                 "[--orientation 1|3|6|8] [--fps N] [--frames N] [--control PORT] [--principal NAME]\n",
                 why.c_str());
    return 2;
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

// Parses argv into options; an error text when they are bad.
std::optional<std::string> Parse(int argc, char** argv, HostOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return "missing value after " + arg;
        const std::string value = argv[++i];
        uint64_t n = 0;
        if (arg == "--source") {
            if (value != "synthetic" && value != "screen") return "unknown --source kind '" + value + "' (synthetic, screen)";
            o.appScreen = value == "screen";
        } else if (arg == "--format") {
            auto format = SyntheticScreenSource::formatNamed(value);
            if (!format) return "unknown --format '" + value + "' (BGRA, 420f, f420)";
            o.format = *format;
        } else if (arg == "--size") {
            const size_t x = value.find('x');
            uint64_t w = 0, h = 0;
            if (x == std::string::npos || !ParseNumber(value.substr(0, x), 4096, w) ||
                !ParseNumber(value.substr(x + 1), 4096, h) || w < 32 || h < 8 || w % 2 || h % 2)
                return "bad --size '" + value + "' (even sides, 32x8 to 4096x4096)";
            o.width = int(w);
            o.height = int(h);
        } else if (arg == "--orientation") {
            if (!ParseNumber(value, 8, n) || (n != 1 && n != 3 && n != 6 && n != 8))
                return "bad --orientation '" + value + "' (1, 3, 6, 8)";
            o.orientation = int64_t(n);
        } else if (arg == "--fps") {
            if (!ParseNumber(value, 120, n) || n == 0) return "bad --fps '" + value + "' (1 to 120)";
            o.fps = int(n);
        } else if (arg == "--frames") {
            if (!ParseNumber(value, 1000000000, n)) return "bad --frames '" + value + "'";
            o.frames = n;
        } else if (arg == "--control") {
            if (!ParseNumber(value, 65535, n) || n == 0) return "bad --control port '" + value + "'";
            o.controlPort = int(n);
        } else if (arg == "--principal") {
            o.principal = value;
        } else {
            return "unknown option " + arg;
        }
    }
    return std::nullopt;
}

// The control connection to the app's broadcast service.
class Control {
public:
    ~Control() {
        if (m_thread.joinable()) {
            ::shutdown(m_fd, SHUT_RDWR);
            m_thread.join();
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    bool connect(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Reads lines on a thread of its own; onLine gets each, onEnd the connection's end.
    void read(std::function<void(std::string)> onLine, std::function<void()> onEnd) {
        m_thread = std::thread([this, onLine, onEnd] {
            std::string buffer;
            char chunk[256];
            ssize_t n;
            while ((n = ::recv(m_fd, chunk, sizeof chunk, 0)) > 0) {
                buffer.append(chunk, size_t(n));
                size_t end;
                while ((end = buffer.find('\n')) != std::string::npos) {
                    onLine(buffer.substr(0, end));
                    buffer.erase(0, end + 1);
                }
                if (buffer.size() > 4096) break;  // no line is that long
            }
            onEnd();
        });
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (m_fd >= 0) (void)::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

private:
    int m_fd = -1;
    std::thread m_thread;
};

// Hands the handler samples while the broadcast runs and is not paused.
class SampleThread {
public:
    SampleThread(std::shared_ptr<RPBroadcastSampleHandler> handler, const HostOptions& o, std::function<void()> ranOut)
        : m_handler(std::move(handler)), m_options(o), m_source(o.format, o.width, o.height), m_ranOut(std::move(ranOut)) {
        m_source.setOrientation(o.orientation);
        if (o.appScreen) {
            m_screen = std::make_unique<SharedScreenSource>();
            m_screen->setOrientation(o.orientation);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~SampleThread() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    void setRunning(bool running) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = running;
        }
        m_cv.notify_all();
    }
    void setOrientation(int64_t orientation) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_orientation = orientation;
    }

private:
    void run() {
        const auto period = std::chrono::microseconds(1000000 / m_options.fps);
        auto due = std::chrono::steady_clock::now();
        for (uint64_t sent = 0; m_options.frames == 0 || sent < m_options.frames;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [&] { return m_stop || m_running; });
                if (m_stop) return;
                // Paced on the real clock: this is the screen's refresh, not a time-out.
                if (m_cv.wait_until(lock, due, [&] { return m_stop || !m_running; })) {
                    if (m_stop) return;
                    continue;
                }
                if (m_orientation) {
                    m_source.setOrientation(*m_orientation);
                    if (m_screen) m_screen->setOrientation(*m_orientation);
                }
                m_orientation.reset();
            }
            // A stall (the process held, a slow picture) skips the refreshes it missed.
            due = nextRefresh(due, period, std::chrono::steady_clock::now());
            // Nothing from the app's screen before it has published one.
            if (auto sample = m_screen ? m_screen->next() : m_source.next()) m_handler->processSampleBuffer(sample, RPSampleBufferTypeVideo);
            ++sent;
        }
        m_ranOut();
    }

    std::shared_ptr<RPBroadcastSampleHandler> m_handler;
    HostOptions m_options;
    SyntheticScreenSource m_source;
    std::unique_ptr<SharedScreenSource> m_screen;
    std::function<void()> m_ranOut;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false, m_running = false;
    std::optional<int64_t> m_orientation;
    std::thread m_thread;
};

std::string FinishLine(const std::optional<Error>& error) {
    if (!error) return "finished";
    const Value& reason = error->info(NSLocalizedFailureReasonErrorKey);
    std::string text = reason.type() == Value::Type::Text ? reason.asText() : error->localizedDescription();
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    return "finished\t" + error->domain() + "\t" + std::to_string(error->code()) + "\t" + text;
}

}  // namespace

int NSExtensionMain(int argc, char** argv) {
    HostOptions options;
    if (auto why = Parse(argc, argv, options)) return Usage(*why);

    auto handler = ClassRegistry::shared().makeAs<RPBroadcastSampleHandler>(options.principal);
    if (!handler) {
        std::fprintf(stderr, "QVTHostVnc: no broadcast handler class named '%s'\n", options.principal.c_str());
        return 1;
    }

    MainLoop loop;
    LoopRef main = loop.Ref();
    std::unique_ptr<Control> control;
    if (options.controlPort) {
        control = std::make_unique<Control>();
        if (!control->connect(options.controlPort)) {
            std::fprintf(stderr, "QVTHostVnc: cannot reach the broadcast service on port %d\n", options.controlPort);
            return 1;
        }
    }

    std::optional<Error> finishError;
    std::atomic<bool> finished{false};
    handler->setFinishHandler([&finished, &finishError, main](const std::optional<Error>& error) {
        // Any thread: the run ends on the loop.
        main.Post([&finished, &finishError, main, error] {
            if (finished.exchange(true)) return;
            finishError = error;
            main.Quit();
        });
    });

    std::weak_ptr<RPBroadcastSampleHandler> weak = handler;
    SampleThread samples(handler, options, [main, weak] {
        main.Post([weak] {
            if (auto h = weak.lock()) h->finishFromHost();
        });
    });

    bool started = false;
    auto command = [&](const std::string& line) {
        if (line == "start" && !started) {
            started = true;
            handler->broadcastStartedWithSetupInfo({});
            samples.setRunning(true);
        } else if (line == "pause" && started) {
            samples.setRunning(false);
            handler->broadcastPaused();
        } else if (line == "resume" && started) {
            handler->broadcastResumed();
            samples.setRunning(true);
        } else if (line == "finish") {
            samples.setRunning(false);
            if (started) {
                handler->finishFromHost();
            } else if (!finished.exchange(true)) {
                // Never started: nothing to tell the handler.
                main.Quit();
            }
        } else if (line.rfind("orientation ", 0) == 0) {
            uint64_t n = 0;
            if (ParseNumber(line.substr(12), 8, n) && (n == 1 || n == 3 || n == 6 || n == 8)) samples.setOrientation(int64_t(n));
        } else {
            std::fprintf(stderr, "QVTHostVnc: control line '%s' ignored\n", line.c_str());
        }
    };
    if (control) {
        control->read([main, &command](std::string line) { main.Post([&command, line] { command(line); }); },
                      // The service gone: the platform ends the broadcast.
                      [main, &command] { main.Post([&command] { command("finish"); }); });
    } else {
        main.Post([&command] { command("start"); });
    }

    loop.Run();
    samples.setRunning(false);
    const std::string line = FinishLine(finishError);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (control) control->send(line);
    return 0;
}

}  // namespace zmplatform
