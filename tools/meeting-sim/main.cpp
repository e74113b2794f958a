// meeting-sim: the fake meeting service for screens shown and tested against the real cores.
//
//   meeting-sim [--out DIR] [--scenario FILE] [--alice FILE] [--link SPEC] [--port N]
//
// Starts every fake server on free ports of 127.0.0.1 and, with --out, copies the app bundle
// into DIR with its config.xml and web API address file pointing at them. Then it prints
// "ready <json>" (the ports and the bundle folder; with --port the front server tries that port
// first and takes a free one, said on standard error, when it cannot bind it) and takes control
// lines on standard input, answering each with one line (MeetingSim.h). With --alice, the remote
// participant Alice plays the script of FILE meanwhile on a thread of her own (MeetingSim.h),
// logging each of its lines and their answers to standard error. It ends on "quit", at the end
// of its input, on SIGTERM, SIGINT or SIGHUP, and when its parent dies.
//
// Exit codes: 0 ended as asked; 1 a fake did not start; 2 bad arguments, a scenario or an Alice
// script that does not read, or an --out that cannot be written.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/meeting-sim/MeetingSim.h"

namespace {

constexpr size_t kMaxLine = 1 << 20;             // a longer control line is refused whole
constexpr uintmax_t kMaxScenarioBytes = 16 << 20;
constexpr unsigned kStopBoundSeconds = 10;       // a stop that hangs ends the process anyway

int Usage(const char* why) {
    std::fprintf(stderr, "meeting-sim: %s\nusage: meeting-sim [--out DIR] [--scenario FILE] [--alice FILE] [--link SPEC] [--port N]\n", why);
    return 2;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Descriptors the parent left open without close-on-exec (its sockets, pipes and files)
    // are not the program's to keep: holding them would keep the parent's ports and pipes open.
    if (::close_range(3, ~0U, 0) != 0) {
        for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    }
    // Signals that end the program are taken as events of the main loop; every thread started
    // from here on keeps them blocked.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;  // the parent went before the wish was made
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("meeting-sim: signalfd");
        return 1;
    }

    std::string out;
    std::string scenarioFile;
    std::string aliceFile;
    std::string link;
    uint16_t preferredPort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::printf("usage: meeting-sim [--out DIR] [--scenario FILE] [--alice FILE] [--link SPEC] [--port N]\n"
                        "  --port N         the front server's port, when it can be bound (else a free one)\n"
                        "  --out DIR        copy the app bundle into DIR, pointing at the fake servers\n"
                        "  --scenario FILE  accounts, rooms, schedules, ... as JSON (default: built in)\n"
                        "  --alice FILE     the remote participant Alice plays the script of FILE: control lines,\n"
                        "                   wait <joined|chat [text]|stroke|vote-answer|left> [ms], sleep <ms>\n"
                        "  --link SPEC      the media relay's link both ways, e.g. loss=5%%,delay=30ms,jitter=10ms,rate=1.5mbit\n"
                        "Prints \"ready <json>\", then answers one control line at a time on standard input:\n"
                        "  room-event <xml> | web-fail <key> [status] | web-hold <key> | web-delay <key> <ms>\n"
                        "  web-reset <key> | web-release | update <new> <min> [url ...] | update none\n"
                        "  room <id> [password] | room-missing <id> | gateway silent|answer | drop signalling|front|room\n"
                        "  alice enter [room]|leave|chat <text>|draw|vote | alice media on|off\n"
                        "  bob enter [room]|leave | bob media on|off   (Bob, a second participant with a camera)\n"
                        "  received web|entrance|front|room|signalling|gateway|update|reports|alice|bob|media | quit\n");
            return 0;
        }
        if (arg == "--port" && i + 1 < argc) {
            const std::string v = argv[++i];
            char* end = nullptr;
            const unsigned long n = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n == 0 || n > 65535) return Usage("--port takes a port number (1 to 65535)");
            preferredPort = static_cast<uint16_t>(n);
        } else if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
            double loss = 0;
            uint32_t delay = 0, jitter = 0;
            uint64_t rate = 0;
            std::string why;
            if (!meetingsim::MeetingSim::ParseLink(link, &loss, &delay, &jitter, &rate, &why)) return Usage(why.c_str());
        } else if ((arg == "--out" || arg == "--scenario" || arg == "--alice") && i + 1 < argc) {
            std::string& path = arg == "--out" ? out : arg == "--scenario" ? scenarioFile : aliceFile;
            path = argv[++i];
            if (path.empty()) return Usage((arg + " takes a path").c_str());
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }

    meetingsim::Scenario scenario = meetingsim::Scenario::builtIn();
    if (!scenarioFile.empty()) {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(scenarioFile, ec);
        if (ec || size > kMaxScenarioBytes) {
            std::fprintf(stderr, "meeting-sim: scenario %s: %s\n", scenarioFile.c_str(),
                         ec ? ec.message().c_str() : "larger than 16 MB");
            return 2;
        }
        std::ifstream file(scenarioFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        std::string why;
        std::optional<meetingsim::Scenario> read = meetingsim::Scenario::parse(text.str(), &why);
        if (!read) {
            std::fprintf(stderr, "meeting-sim: scenario %s: %s\n", scenarioFile.c_str(), why.c_str());
            return 2;
        }
        scenario = std::move(*read);
    }
    // Alice's script is read before anything starts; one that does not read as a script ends the
    // program before its ready line.
    std::string aliceScript;
    if (!aliceFile.empty()) {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(aliceFile, ec);
        std::ifstream file(aliceFile, std::ios::binary);
        if (ec || size > kMaxScenarioBytes || !file) {
            std::fprintf(stderr, "meeting-sim: alice script %s: %s\n", aliceFile.c_str(),
                         ec ? ec.message().c_str() : !file ? "cannot be read" : "larger than 16 MB");
            return 2;
        }
        std::stringstream text;
        text << file.rdbuf();
        aliceScript = text.str();
    }

    // Answers go to the original standard output only; anything else printed goes to standard
    // error, so that a log line never reads as an answer.
    const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("meeting-sim: standard output");
        return 1;
    }

    meetingsim::MeetingSim sim(std::move(scenario));
    sim.SetPreferredFrontPort(preferredPort);
    std::string why;
    const bool started = sim.Start(&why);
    if (!sim.PortNotice().empty()) std::fprintf(stderr, "meeting-sim: %s\n", sim.PortNotice().c_str());
    if (!started) {
        std::fprintf(stderr, "meeting-sim: %s\n", why.c_str());
        ::alarm(kStopBoundSeconds);
        sim.Stop();
        return 1;
    }
    if (!link.empty()) {
        double loss = 0;
        uint32_t delay = 0, jitter = 0;
        uint64_t rate = 0;
        std::string unused;
        meetingsim::MeetingSim::ParseLink(link, &loss, &delay, &jitter, &rate, &unused);
        sim.SetLink(loss, delay, jitter, rate);
    }
    std::string bundle;
    if (!out.empty()) {
        std::error_code ec;
        bundle = std::filesystem::absolute(out, ec).lexically_normal().string();
        if (ec || !sim.WriteBundle(ZM_APP_BUNDLE_SOURCE, bundle, &why)) {
            std::fprintf(stderr, "meeting-sim: %s\n", ec ? ec.message().c_str() : why.c_str());
            ::alarm(kStopBoundSeconds);
            sim.Stop();
            return 2;
        }
    }

    if (!aliceFile.empty() && !sim.RunAliceScript(aliceFile, aliceScript, &why)) {
        std::fprintf(stderr, "meeting-sim: alice script %s\n", why.c_str());
        ::alarm(kStopBoundSeconds);
        sim.Stop();
        return 2;
    }

    bool running = WriteAll(answers, "ready " + sim.ReadyJson(bundle) + "\n");
    std::string pending;
    bool discarding = false;  // the rest of a line that grew too long
    char chunk[65536];
    while (running) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;  // an ending signal
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // end of input
        pending.append(chunk, static_cast<size_t>(n));
        // Lines are taken from the front by an offset and the taken bytes dropped once, so a
        // chunk of many short lines costs its length, not its length times its lines.
        size_t taken = 0;
        size_t newline;
        while (running && (newline = pending.find('\n', taken)) != std::string::npos) {
            std::string line = pending.substr(taken, newline - taken);
            taken = newline + 1;
            if (discarding) {
                discarding = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            bool quit = false;
            const std::string answer = sim.Handle(line, &quit);
            running = WriteAll(answers, answer + "\n") && !quit;
        }
        pending.erase(0, taken);
        if (running && pending.size() > kMaxLine) {
            pending.clear();
            if (!discarding) running = WriteAll(answers, "error: a line is longer than 1 MB\n");
            discarding = true;
        }
    }

    ::alarm(kStopBoundSeconds);
    sim.Stop();
    ::close(answers);
    return 0;
}
