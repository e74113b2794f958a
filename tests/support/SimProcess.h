// Runs the fake meeting service (tools/meeting-sim) as a child process for a test.
//
//   zmtest::SimProcess sim;
//   ASSERT_TRUE(sim.start({ZM_MEETING_SIM, folder})) << sim.error();
//   uint16_t web = sim.port("web");                   // from its "ready" line
//   EXPECT_EQ(sim.command("web-fail OAUTH_GET_TOKEN"), "ok");
//   EXPECT_EQ(sim.stop(), 0);                          // "quit", then its exit code
//
// Every wait is bounded. The child is ended by its pid only (stop, or the destructor); it also
// ends by itself when its input closes or when the thread that started it ends (it asks for
// SIGTERM at its parent's death), so start it from the test's main thread. Its standard error
// goes to the test's unless Options::errorFile names a file for it. Pipes are close-on-exec in
// this process: other children do not hold them open.
//
// After a command whose answer did not come within its bound the line protocol is out of step:
// stop the process. Not thread-safe: one thread drives it.
//
// Writing to it also takes in what it answers meanwhile (kept for readLine): the program stops
// reading while its answers are not read, so a test that sends many lines at once would
// otherwise wait on a full pipe forever.
//
// Header only (test programs link zm_foundation for the JSON reader).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"

extern char** environ;

namespace zmtest {

class SimProcess {
public:
    struct Options {
        std::string program;     // the meeting-sim program
        std::string out;         // --out: the folder that gets the bundle ("" none)
        std::string scenario;    // --scenario ("" the built-in one)
        std::string alice;       // --alice: Alice's script ("" none)
        std::vector<std::string> more;  // further arguments, as they are (e.g. "--link", "loss=5%")
        std::string errorFile;   // the child's standard error ("" the test's own)
        std::chrono::milliseconds readyBound{20000};
    };

    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { stop(); }

    // Starts the program and waits for its "ready" line. False (error() says why) when it could
    // not start, ended first (exitStatus() then holds its code) or said nothing within the bound.
    bool start(const Options& options) {
        if (m_pid > 0) return fail("already started");
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            closeBoth(in);
            return fail("no pipe");
        }
        std::vector<std::string> args = {options.program};
        if (!options.out.empty()) args.insert(args.end(), {"--out", options.out});
        if (!options.scenario.empty()) args.insert(args.end(), {"--scenario", options.scenario});
        if (!options.alice.empty()) args.insert(args.end(), {"--alice", options.alice});
        args.insert(args.end(), options.more.begin(), options.more.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (!options.errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return fail("cannot run " + options.program);
        }
        m_pid = pid;
        m_in = in[1];
        ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);  // writeAll waits with poll
        m_out = out[0];
        m_exit.reset();

        std::optional<std::string> line = readLine(options.readyBound);
        if (!line || line->rfind("ready ", 0) != 0) {
            const bool quiet = !line;
            stop(std::chrono::milliseconds(2000));
            return fail(quiet ? "no ready line in time or the program ended" : "not a ready line: " + *line);
        }
        std::optional<zmplatform::Value> ready = zmplatform::Value::fromJson(line->substr(6));
        if (!ready) {
            stop(std::chrono::milliseconds(2000));
            return fail("the ready line holds no JSON: " + *line);
        }
        m_ready = std::move(*ready);
        return true;
    }

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }
    const std::string& error() const { return m_error; }
    // The ready line's JSON: {"ports": {...}, "bundle": "..."}.
    const zmplatform::Value& ready() const { return m_ready; }
    uint16_t port(const std::string& name) const { return static_cast<uint16_t>(m_ready["ports"][name].asUInt()); }
    std::string bundle() const { return m_ready["bundle"].asText(); }

    // Sends one control line and returns its answer; "" when none came within the bound.
    std::string command(const std::string& line, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        if (m_pid <= 0 || !writeAll(line + "\n")) return std::string();
        return readLine(bound).value_or(std::string());
    }

    // Writes raw bytes to its input (no line end added); false when the input is closed.
    bool send(const std::string& bytes) { return m_pid > 0 && writeAll(bytes); }
    // Reads one answer line.
    std::optional<std::string> readLine(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const size_t newline = m_buffer.find('\n', m_taken);
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(m_taken, newline - m_taken);
                m_taken = newline + 1;
                // Taken lines are dropped in bulk: many answers read one by one cost their length.
                if (m_taken > 65536 && m_taken * 2 > m_buffer.size()) {
                    m_buffer.erase(0, m_taken);
                    m_taken = 0;
                }
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (m_out < 0 || left.count() <= 0) return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Closes its input (the program ends at the end of its input).
    void closeInput() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }
    // Sends a signal to it by pid; false when it is not running.
    bool signal(int sig) { return m_pid > 0 && ::kill(m_pid, sig) == 0; }

    // Waits up to bound for it to end and reaps it; its exit code (128 + signal when a signal
    // ended it), or nullopt when it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds bound) {
        if (m_pid <= 0) return m_exit;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid || (done < 0 && errno == ECHILD)) {
                m_exit = done == m_pid ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : -1;
                m_pid = -1;
                closeInput();
                if (m_out >= 0) ::close(m_out);
                m_out = -1;
                m_buffer.clear();
                m_taken = 0;
                return m_exit;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Ends it: "quit", then the end of its input; SIGKILL when it has not ended within the
    // bound. Its exit code as waitExit gives it (-1 when it was not running).
    int stop(std::chrono::milliseconds bound = std::chrono::milliseconds(15000)) {
        if (m_pid <= 0) return m_exit.value_or(-1);
        writeAll("quit\n", std::min(bound, std::chrono::milliseconds(2000)));
        closeInput();
        if (std::optional<int> code = waitExit(bound)) return *code;
        ::kill(m_pid, SIGKILL);
        return waitExit(std::chrono::milliseconds(60000)).value_or(-1);
    }

    std::optional<int> exitStatus() const { return m_exit; }

private:
    bool fail(std::string why) {
        m_error = std::move(why);
        return false;
    }
    static void closeBoth(int fds[2]) {
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) ::close(fds[i]);
    }
    // Writes the text within bound, taking in its answers while the pipe is full; false when
    // its input closed, it stopped reading for the whole bound, or it went.
    bool writeAll(const std::string& text, std::chrono::milliseconds bound = std::chrono::milliseconds(30000)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        size_t done = 0;
        while (m_in >= 0 && done < text.size()) {
            // MSG_NOSIGNAL is for sockets; a closed pipe's SIGPIPE is kept off by blocking it here.
            sigset_t pipeSet, old;
            sigemptyset(&pipeSet);
            sigaddset(&pipeSet, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
            const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
            const int writeError = errno;
            if (n < 0 && writeError == EPIPE) {
                timespec none{0, 0};
                sigtimedwait(&pipeSet, nullptr, &none);  // take the pending SIGPIPE
            }
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && writeError == EINTR) continue;
            if (n == 0 || writeError != EAGAIN) return false;
            // The pipe is full: wait for room, reading its answers meanwhile.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p[2] = {{m_in, POLLOUT, 0}, {m_out, POLLIN, 0}};
            const int ready = ::poll(p, m_out >= 0 ? 2 : 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            if (m_out >= 0 && (p[1].revents & (POLLIN | POLLHUP)) != 0) {
                char chunk[65536];
                const ssize_t got = ::read(m_out, chunk, sizeof chunk);
                if (got > 0) {
                    m_buffer.append(chunk, static_cast<size_t>(got));
                } else if (got == 0) {
                    ::close(m_out);  // it closed its output: nothing more to take in
                    m_out = -1;
                }
            }
            if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
        }
        return m_in >= 0 && done == text.size();
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;  // what it printed; lines before m_taken are read
    size_t m_taken = 0;
    std::string m_error;
    zmplatform::Value m_ready;
    std::optional<int> m_exit;
};

}  // namespace zmtest
