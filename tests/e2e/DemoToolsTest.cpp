// The demo programs and the log reader, run as separate processes the way the README tells a
// newcomer to run them: what they print, their exit status and what they leave behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/framework/log/LogWriters.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // exit status; -1 when killed at the bound or not started
    std::string out, err;
};

// The argument and environment vectors of a child: program and args, then extraEnv's
// "NAME=value" entries before this process's environment (the first entry of a name wins).
struct ChildArgs {
    ChildArgs(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv)
        : argStore{program}, envStore(extraEnv) {
        argStore.insert(argStore.end(), args.begin(), args.end());
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
        for (std::string& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> argStore, envStore;
    std::vector<char*> argv, envp;
};

// The paths below folder, one a line, for a failure message.
std::string Entries(const std::filesystem::path& folder) {
    std::string out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out += it->path().string() + "\n";
    return out;
}

// Runs program with args and extra "NAME=value" environment entries, collecting its standard
// output (or sending it to stdoutFile) and error; killed when it outlives the bound.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {},
               std::chrono::milliseconds bound = std::chrono::milliseconds(60000),
               const char* stdoutFile = nullptr) {
    Outcome run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFile)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    ChildArgs child(program, args, extraEnv);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, child.argv.data(), child.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Replaces every `before` + run + `after`, the run being one or more characters of `chars` that
// `accept` takes, by `with`.
std::string ReplaceRuns(std::string text, const std::string& before, const char* chars, const std::string& after,
                        const std::string& with,
                        const std::function<bool(const std::string&)>& accept = [](const std::string&) { return true; }) {
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
        const size_t runStart = at + before.size();
        const size_t runEnd = std::min(text.find_first_not_of(chars, runStart), text.size());
        const std::string run = text.substr(runStart, runEnd - runStart);
        if (!run.empty() && text.compare(runEnd, after.size(), after) == 0 && accept(run)) {
            text.replace(at, runEnd + after.size() - at, with);
            at += with.size();
        } else {
            at = runStart;
        }
    }
    return text;
}

// confdemo's output with what changes from run to run replaced: times by "T", session ids by
// "N", the server's port by "PORT" and a client's own address by "LOCAL" when it has a port.
std::vector<std::string> Normalized(const std::string& out) {
    const char* digits = "0123456789";
    std::string text = out;
    const std::string listening = "listening on TCP:127.0.0.1:";
    const size_t at = text.find(listening);
    if (at != std::string::npos) {
        const size_t from = at + listening.size();
        const std::string port = text.substr(from, text.find_first_not_of(digits, from) - from);
        text = ReplaceRuns(text, ":", digits, "", ":PORT", [&](const std::string& run) { return run == port; });
    }
    text = ReplaceRuns(text, "+", " 0123456789.", "ms", "+T ms");
    text = ReplaceRuns(text, "in ", "0123456789.", " ms", "in T ms");
    text = ReplaceRuns(text, "session=", digits, "", "session=N");
    text = ReplaceRuns(text, "tcp ", "0123456789.:", " ->", "tcp LOCAL ->", [](const std::string& run) {
        return run.size() > 2 && run.compare(run.size() - 2, 2, ":0") != 0 && run.back() != ':';
    });
    return Lines(text);
}

// True when line is "<n>  <Name>  {<class id>}  <can be created | not built yet>", spaces aside.
bool IsClassLine(const std::string& line) {
    std::istringstream in(line);
    std::string index, name, clsid, rest;
    in >> index >> name >> clsid;
    std::getline(in, rest);
    const auto all = [](const std::string& s, const char* chars) {
        return !s.empty() && s.find_first_not_of(chars) == std::string::npos;
    };
    return all(index, "0123456789") && std::isalpha(static_cast<unsigned char>(name[0])) &&
           all(name, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") && clsid.size() == 38 &&
           clsid.front() == '{' && clsid.back() == '}' && all(clsid.substr(1, 36), "0123456789abcdef-") &&
           (rest == "  can be created" || rest == "  not built yet");
}

TEST(ConfDemo, RunsTheExchangeOverSocketsByDefaultAndOverTheInProcessLinkOnRequest) {
    // The callbacks of the three steps, the same over either transport.
    auto exchange = [](const std::string& to, const std::string& session) {
        return std::vector<std::string>{
            "-- entrance configuration (1000), " + to,
            "  +T ms  OnSessionCreated session=N " + session,
            "  +T ms  OnEntranceConfigRep platform=zmeeting version=5.2 configcenter=http://127.0.0.1:8000",
            "   step done in T ms",
            "-- front server login (30000), " + to,
            "  +T ms  OnSessionCreated session=N " + session,
            "  +T ms  OnFrontUserLoginRep result=0 node=node-1 user=1001",
            "   step done in T ms",
            "-- room login (6501), " + to,
            "  +T ms  OnSessionCreated session=N " + session,
            "  +T ms  OnLoginRep result=0",
            "  +T ms  OnUserEnter user=2002 name=Bob",
            // Addressed to the user the front server named: it reaches the callback.
            "  +T ms  OnVNCControlState 2002->1001 state=1",
            "   step done in T ms",
            "done in T ms",
        };
    };
    struct Case {
        std::vector<std::string> args;
        std::string server, to, session;
    };
    const Case cases[] = {
        // Each session is a TCP connection from a port of the client's own to the server's.
        {{}, "session manager listening on TCP:127.0.0.1:PORT", "to TCP:127.0.0.1:PORT",
         "tcp LOCAL -> 127.0.0.1:PORT"},
        {{"--loopback"}, "in-process session link (no sockets)", "over the in-process link",
         "tcp 127.0.0.1:0 -> 127.0.0.1:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args[0]);
        const Outcome run = RunProgram(ZM_CONFDEMO, c.args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::string> expected{"fake conference server: " + c.server + " (ready in T ms)"};
        for (std::string& line : exchange(c.to, c.session)) expected.push_back(line);
        EXPECT_EQ(Normalized(run.out), expected) << run.out;
    }
}

// Each demo explains itself on --help (standard output, status 0) and names an option it does
// not know (standard error, status 2) before it does anything: no folder named "--help" or
// "--bogus" is made, no file of such a name is looked for.
TEST(Demos, HelpAndUnknownOptions) {
    zmtest::TempDir tmp;
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string outStart, err;
    };
    const std::string confUsage = "usage: confdemo [--loopback | --states | --front]\n";
    const std::string fwUsage = "usage: fwdemo [documents folder]\n";
    const std::string catUsage = "usage: logcat <log file or folder>...\n";
    const std::vector<Case> cases = {
        {ZM_CONFDEMO, {"--help"}, 0, confUsage + "\nA conference client's", ""},
        {ZM_CONFDEMO, {"--bogus"}, 2, "", "confdemo: unknown option --bogus\n" + confUsage},
        {ZM_CONFDEMO, {"--loopback", "-x"}, 2, "", "confdemo: unknown option -x\n" + confUsage},
        {ZM_CONFDEMO, {"--states", "--loopback"}, 2, "", "confdemo: --states takes no other option\n" + confUsage},
        {ZM_CONFDEMO, {"--front", "--states"}, 2, "", "confdemo: --front takes no other option\n" + confUsage},
        {ZM_FWDEMO, {"--help"}, 0, fwUsage + "\nStarts the component framework", ""},
        {ZM_FWDEMO, {"-h"}, 0, fwUsage + "\nStarts the component framework", ""},
        {ZM_FWDEMO, {"--bogus"}, 2, "", "fwdemo: unknown option --bogus\n" + fwUsage},
        {ZM_FWDEMO, {tmp.str() + "/a", tmp.str() + "/b"}, 2, "",
         "fwdemo: one documents folder at most (" + tmp.str() + "/a, " + tmp.str() + "/b)\n" + fwUsage},
        {ZM_LOGCAT, {"--help"}, 0, catUsage + "\nPrints log files as text", ""},
        {ZM_LOGCAT, {"--bogus", tmp.str()}, 2, "", "logcat: unknown option --bogus\n" + catUsage},
        {ZM_LOGCAT, {"--", "--bogus"}, 1, "", "logcat: --bogus: no such file or folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]));
        const Outcome run = RunProgram(c.program, c.args, {}, std::chrono::milliseconds(60000));
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << Entries(tmp.path());
    EXPECT_FALSE(std::filesystem::exists("--help"));
    EXPECT_FALSE(std::filesystem::exists("--bogus"));
}

TEST(FwDemo, NamesEveryClassKeepsANamedFolderAndRemovesItsTemporaryOne) {
    zmtest::TempDir tmp;
    // Every byte of a folder's name reaches the framework: the logs land in the folder named.
    for (const char* name : {"home", "h\xc3\xa9llo w\xc3\xb6rld"}) {
        SCOPED_TRACE(name);
        const std::string home = tmp.str() + "/" + name;
        const Outcome kept = RunProgram(ZM_FWDEMO, {home});
        ASSERT_EQ(kept.status, 0) << kept.out << kept.err;

        // Only the program's own lines: a header, an indented entry or the closing summary.
        const std::vector<std::string> lines = Lines(kept.out);
        const char* headers[] = {"Documents folder: ", "FWInitFrameWorkFromPath: ", "Services:", "Registered classes:",
                                 "FWReleaseFrameWork: ", "Log files: ", "  "};
        int classes = 0;
        bool inClasses = false;
        for (const std::string& line : lines) {
            bool own = false;
            for (const char* h : headers) own = own || line.rfind(h, 0) == 0;
            EXPECT_TRUE(own) << "stray line: " << line;
            if (line == "Registered classes:") {
                inClasses = true;
            } else if (line.rfind("  ", 0) != 0) {
                inClasses = false;
            } else if (inClasses) {
                ++classes;
                EXPECT_TRUE(IsClassLine(line)) << line;
            }
        }
        EXPECT_GT(classes, 0);
        EXPECT_NE(kept.out.find("  WebRequest "), std::string::npos) << kept.out;
        const std::string summary = lines.empty() ? "" : lines.back();
        EXPECT_EQ(ReplaceRuns(summary, "Log files: ", "0123456789", " in ", "Log files: N in ",
                              [](const std::string& n) { return n != "0"; }),
                  "Log files: N in " + home + "/logs/log (masked; print them with: logcat " + home + "/logs)");

        // The logs it kept read as text through the log reader.
        const Outcome logs = RunProgram(ZM_LOGCAT, {home + "/logs"});
        ASSERT_EQ(logs.status, 0) << logs.err;
        EXPECT_NE(logs.out.find("] InitFrameWork::Framework init success.\n"), std::string::npos) << logs.out;
        EXPECT_NE(logs.out.find("] WDllCreateComponent,Module Version = 3.17.2.5_B1809_all.\n"), std::string::npos);
    }

    // Without a folder, nothing is left in the temporary folder.
    zmtest::TempDir scratch;
    const Outcome temporary = RunProgram(ZM_FWDEMO, {}, {"TMPDIR=" + scratch.str()});
    ASSERT_EQ(temporary.status, 0) << temporary.out << temporary.err;
    EXPECT_NE(temporary.out.find("Documents folder: " + scratch.str() + "/fwdemo-"), std::string::npos)
        << temporary.out;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST(FwDemo, RefusesFolderNamesTheFrameworkWouldReplaceByTheProgramsFolder) {
    zmtest::TempDir tmp;
    // Refused before the framework starts, which would write the logs beside the program.
    struct Case {
        const char* what;
        std::string home, err;
    };
    std::string longHome = tmp.str();
    while (longHome.size() < 260) longHome += "/folder";
    const std::string notUtf8 = tmp.str() + "/bad\xff";
    const Case cases[] = {
        {"too long", longHome, "fwdemo: " + longHome + "/logs: the log folder name is longer than 255 bytes\n"},
        {"not UTF-8", notUtf8, "fwdemo: " + notUtf8 + "/logs: the folder name is not UTF-8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = RunProgram(ZM_FWDEMO, {c.home});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(c.home));
    }
}

TEST(FwDemo, RemovesItsTemporaryFolderWhenAskedToStop) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        zmtest::TempDir scratch;
        ChildArgs child(ZM_FWDEMO, {}, {"TMPDIR=" + scratch.str()});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, ZM_FWDEMO, &actions, nullptr, child.argv.data(), child.envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Stopped as soon as its folder exists, while the framework starts. Only that folder
        // counts: a sanitizer's runtime briefly keeps a file of its own there before main runs.
        const bool started = zmtest::WaitUntil(
            [&] {
                std::error_code ec;
                for (std::filesystem::directory_iterator it(scratch.path(), ec), end; !ec && it != end; it.increment(ec))
                    if (it->path().filename().string().rfind("fwdemo-", 0) == 0) return true;
                return false;
            },
            std::chrono::milliseconds(20000));
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(started);
        // It stops on the request (or had finished already), and leaves nothing behind.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << Entries(scratch.path());
    }
}

TEST(LogCat, PrintsMaskedAndPlainFilesAsTextAndRefusesWhatIsNotALog) {
    zmtest::TempDir tmp;
    const std::string folder = tmp.str() + "/";
    const std::string lines = " 05:06:07.000000 T 1 a.cpp 1] user joined\r\n 05:06:08.000000 W 1 a.cpp 2] alice\r\n";
    const std::string text = " 05:06:07.000000 T 1 a.cpp 1] user joined\n 05:06:08.000000 W 1 a.cpp 2] alice\n";
    // A masked file written by the client's file writer.
    std::string masked;
    {
        ZbMeeting::LoggerParam p{};
        std::snprintf(p.szLogPath, sizeof(p.szLogPath), "%s", folder.c_str());
        std::snprintf(p.szName, sizeof(p.szName), "Client");
        p.nMode = ZbMeeting::ZBLOG_MODE_FILE;
        p.bXorText = 1;
        ZbMeeting::LinuxFileLogWriter writer(p);
        writer.AppendLog(lines.data(), static_cast<uint32_t>(lines.size()), ZbMeeting::ZBLOG_TRACE);
        masked = writer.CurrentPath();
    }
    ASSERT_FALSE(masked.empty());
    ASSERT_EQ(zmtest::ReadFile(masked).find("user"), std::string::npos);
    const std::string plain = tmp.WriteFile("log/plain/Server-host-00-00-00.log", lines).string();
    tmp.WriteFile("log/LogConfig.xml", "<LogConfig/>");
    zmtest::TempDir empty;
    // Days written out of order come back in day order.
    zmtest::TempDir days;
    std::string byDay;
    for (const char* day : {"2026-03-04", "2026-02-28", "2026-03-01", "2025-12-31", "2026-03-02", "2026-01-15"})
        days.WriteFile(std::string("log/") + day + "/Client-host-09-00-00.log", std::string(day) + "\r\n");
    for (const char* day : {"2025-12-31", "2026-01-15", "2026-02-28", "2026-03-01", "2026-03-02", "2026-03-04"})
        byDay += "==> " + days.str() + "/log/" + day + "/Client-host-09-00-00.log <==\n" + day + "\n";
    // Files that do not end with a line end: a plain logger's last text without one, and a
    // masked file cut right after an "a" (whose masked byte is a plain '\n').
    zmtest::TempDir odd;
    const size_t afterA = lines.find("a.cpp 2]") + 1;
    std::string cutMasked = lines.substr(0, afterA);
    for (char& c : cutMasked) c = static_cast<char>(c ^ ZbMeeting::kLogXorKey);
    const std::string cut = odd.WriteFile("cut.log", cutMasked).string();
    const std::string unended = odd.WriteFile("unended.log", lines.substr(0, lines.size() - 2)).string();
    // Text from outside reaches the terminal as text, not as control sequences.
    const std::string controls =
        odd.WriteFile("controls.log", " 05:06:07.000000 T 1 a.cpp 1] name=\x1b]0;owned\x07\x1b[2J x\ry\r\n").string();

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The masked file's date folder sorts before "plain".
    const Case cases[] = {
        {"masked file", {masked}, 0, text, ""},
        {"plain file", {plain}, 0, text, ""},
        {"folder", {tmp.str()}, 0, "==> " + masked + " <==\n" + text + "==> " + plain + " <==\n" + text, ""},
        {"folder of days", {days.str()}, 0, byDay, ""},
        {"masked file cut after an a", {cut}, 0, text.substr(0, afterA - 1), ""},
        {"plain file without a final line end", {unended}, 0, text.substr(0, text.size() - 1), ""},
        {"control characters", {controls}, 0,
         " 05:06:07.000000 T 1 a.cpp 1] name=\\x1b]0;owned\\x07\\x1b[2J x\\x0dy\n", ""},
        {"missing path", {folder + "none"}, 1, "", "logcat: " + folder + "none: no such file or folder\n"},
        {"folder without logs", {empty.str()}, 1, "", "logcat: " + empty.str() + ": no .log files in this folder\n"},
        {"no argument", {}, 2, "", "usage: logcat <log file or folder>...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = RunProgram(ZM_LOGCAT, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // Output that cannot be written is a failure, not a success.
    const Outcome full = RunProgram(ZM_LOGCAT, {plain}, {}, std::chrono::milliseconds(60000), "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "logcat: standard output: No space left on device\n");
}

}  // namespace

// The states' road: each stage as the bridge calls it, and the hooks and results that end it,
// in order (the start-up's progress in between is left out).
TEST(ConfDemo, RunsTheStatesRoadAgainstTheFakeServers) {
    const Outcome run = RunProgram(ZM_CONFDEMO, {"--states"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = Normalized(run.out);
    const std::vector<std::string> expected = {
        "-- None UseAcountLogin",
        "  +T ms  OnAccountLogin",
        "-- StartupRoom StartupMeetingRoom",
        "  +T ms  OnFirstStateEvent",
        "  +T ms  OnActionResult 0",
        "-- StartupRoom StartupSuccess",
        "  +T ms  OnStartupSuccess",
        "-- MainRoom StartMainMeetingRoom",
        "  +T ms  OnStartMainRoom",
        "-- the room: user 2002 enters",
        "  +T ms  OnUserEnter 2002",
        "-- the room: group room 77 for the local user",
        "  +T ms  OnUserEnterGroupRoomRep 77",
        "-- ReadySwitchGroupRoom, SwitchGroup Switch",
        "  +T ms  OnState 9",
        "  +T ms  OnFirstStateEvent",
        "  +T ms  OnActionResult 0",
        "-- SwitchGroup SwitchSuccess",
        "  +T ms  OnThirdStateEvent",
        "-- ReadySwitchMainRoom, SwitchMain Switch",
        "  +T ms  OnState 10",
        "  +T ms  OnActionResult 0",
        "  +T ms  OnFirstStateEvent",
        "-- SwitchMain SwitchSuccess",
        "  +T ms  OnThirdStateEvent",
        "-- MainRoom StartMainMeetingRoom",
        "  +T ms  OnStartMainRoom",
        "-- the room: user 2003 enters",
        "  +T ms  OnUserEnter 2003",
        "-- MainRoom ExitMainMeetingRoom",
        "road done",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        const auto found = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), line);
        ASSERT_NE(found, lines.end()) << "missing in order: " << line << "\n" << run.out;
        at = static_cast<size_t>(found - lines.begin()) + 1;
    }
    EXPECT_EQ(lines.front().rfind("fake servers: front TCP:127.0.0.1:", 0), 0u) << run.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  +T ms  OnExitMainRoom"), 0) << run.out;
    EXPECT_EQ(lines.back(), "road done");
}

// The sign-in road: each stage of the front service with its time, in order, then the meeting's
// user coming and going and the local user leaving.
TEST(ConfDemo, RunsTheSignInRoadAgainstTheFakes) {
    const Outcome run = RunProgram(ZM_CONFDEMO, {"--front"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = Normalized(run.out);
    const std::vector<std::string> expected = {
        "-- entrance done in T ms",
        "-- addresses done in T ms",
        "-- features done in T ms",
        "-- update check done in T ms",
        "-- account login done in T ms",
        "-- network features done in T ms",
        "-- platform identity done in T ms",
        "-- platform login done in T ms",
        "-- join done in T ms",
        "-- meeting done in T ms",
        "-- the room: user 2002 enters",
        "  +T ms  OnUserEnter u2002:bob",
        "-- the room: user 2002 leaves",
        "  +T ms  OnUserLeave 2002",
        "-- leave done in T ms",
        "front road done in T ms",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        const auto found = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), line);
        ASSERT_NE(found, lines.end()) << "missing in order: " << line << "\n" << run.out;
        at = static_cast<size_t>(found - lines.begin()) + 1;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" failed after ") != std::string::npos; }), 0)
        << run.out;
    EXPECT_EQ(lines.back(), "front road done in T ms");
}
