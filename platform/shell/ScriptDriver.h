// Drives the screens from text: one command a line, as a script (stops at the first error,
// naming the line) or as a read-eval-print loop on standard input (an error is printed and the
// loop goes on). The loop reads the stream it is given; nothing listens on the network.
//
// Commands (targets are an accessibility identifier or "@x,y" in key window points):
//   tap <target>                  longpress <target> [ms]
//   tap <target> until <id> <condition> [within <ms>]
//                                 (taps, lets 600 ms pass and waits up to 1400 ms for the
//                                  condition; taps again while it does not hold, within the
//                                  time-out: for a view a tap toggles that also changes by itself)
//   drag <target> <dx> <dy>       swipe <target> left|right|up|down
//   pinch <target> <scale>        type <text>        mark <text>      commit
//   backspace [count]             return
//   expect <id> <condition>       wait-until <id> <condition> [within <ms>]
//   advance <ms>                  snapshot <name>    dump [json]
//   rotate portrait|landscape|landscape-left|landscape-right|upside-down
//   net wifi|wwan|none            background         foreground       memory-warning
//   phone incoming|dial|connect|end [call id]   (a telephone call of the device; "call-1")
//   broadcast start|stop          (the broadcast picker's request to the screen-broadcast extension)
//   bluetooth on|off              (the device's Bluetooth power)
//   pen add <name> [fail|silent]  (a smart pen comes into range; it connects, fails or never answers)
//   pen draw <trace file>         (the connected pen writes the trace, PenSimulator.h)
//   url <address>                 (opens the app by the address)
//   terminate                     (ends the app: its delegate's terminate; a REPL then stops)
//   include <file>                (scripts only: runs the file's lines here, as if written in
//                                  place; a relative name is taken from the including script's
//                                  folder; nested at most 8 deep)
// Durations (ms) go up to 600000; a drag up to 100000 points each way; a pinch up to 100 times.
// Conditions: exists, gone, shown, hidden, enabled, disabled, selected, unselected,
// text <value> (a label's or text input's text, a button's title; quotes around the value
// are dropped). "#" starts a comment line; blank lines are skipped.
//
// Time: a ScriptClock lets time pass. Headless, TestClockScript advances the test clock (which
// must be installed) in 16 ms frames and runs the loop after each, so a script gives the same
// result on every run; in a window, RealClockScript runs the loop on the real clock. A
// wait-until that is not met within its time-out (5000 ms unless given) fails; it never hangs.
//
// Main-thread-only; the driver runs the loop itself, so never call it from a loop task.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/quartz/Image.h"
#include "platform/shell/InputInjector.h"

namespace zmplatform {

class ScriptClock {
public:
    virtual ~ScriptClock() = default;
    // Lets ms pass with the loop running; 0 runs what is due now.
    virtual void advance(uint32_t ms) = 0;
    // Runs until done() holds (true) or ms have passed (false).
    virtual bool runUntil(const std::function<bool()>& done, uint32_t ms) = 0;
};

// The test clock (installed by the caller), moved in 16 ms frames. What runs in step with the
// clock without timers of its own (the audio hardware in manual mode) is told of each frame,
// right after the clock moved and before the loop runs what came due.
class TestClockScript : public ScriptClock {
public:
    explicit TestClockScript(MainLoop& loop) : m_loop(loop) {}
    void advance(uint32_t ms) override;
    bool runUntil(const std::function<bool()>& done, uint32_t ms) override;
    void setOnFrame(std::function<void(uint32_t ms)> onFrame) { m_onFrame = std::move(onFrame); }

private:
    void step(uint32_t ms);
    MainLoop& m_loop;
    std::function<void(uint32_t ms)> m_onFrame;
};

// The real clock; the loop waits for input and timers meanwhile.
class RealClockScript : public ScriptClock {
public:
    explicit RealClockScript(MainLoop& loop) : m_loop(loop) {}
    void advance(uint32_t ms) override;
    bool runUntil(const std::function<bool()>& done, uint32_t ms) override;

private:
    MainLoop& m_loop;
};

class ScriptDriver {
public:
    struct Options {
        std::string snapshotFolder;  // where snapshot writes; "" refuses snapshots
        uint32_t defaultTimeoutMs = 5000;
    };
    ScriptDriver(ScriptClock& clock, Options options);

    struct Result {
        bool ok = true;
        std::string output;  // what the command prints (dump), without the status
        std::string error;   // why it failed
    };
    // One line (blank and comment lines succeed doing nothing).
    Result runLine(const std::string& line);

    // Runs every line of in; the transcript gets "> <line>", the command's output and "ok" or
    // "error: ...". Stops at the first failing line: errors gets "line <n>: <why>" and the
    // result is 1; 0 when every line worked. folder is where include finds relative names (the
    // working folder when empty).
    int runScript(std::istream& in, std::ostream& transcript, std::ostream& errors,
                  const std::string& folder = std::string());
    static constexpr int kMaxIncludeDepth = 8;
    // The same, one line at a time, errors printed and the loop going on; ends at the end of
    // input or "quit". prompt is written before each line when not empty. Returns 1 when any
    // line failed.
    int runRepl(std::istream& in, std::ostream& out, const std::string& prompt = std::string());

    // A command of the program's own, tried for a first word the driver does not know: args are
    // the line's words after it, rest the line after the command word as written. The handler
    // runs on the main thread between lines and may let time pass through clock(). A name the
    // driver knows, or one already added, is refused (false).
    using Command = std::function<Result(const std::vector<std::string>& args, const std::string& rest)>;
    bool addCommand(const std::string& name, Command command);
    ScriptClock& clock() { return m_clock; }

    InputInjector& injector() { return m_injector; }
    // Whether a terminate line ended the app.
    bool terminated() const { return m_terminated; }
    // Where snapshot takes its picture from (the key window drawn now by default).
    void setPictureSource(std::function<Bitmap()> source) { m_picture = std::move(source); }
    // Told of every script line once it has run (an include line after its file's lines), with
    // its result; runs on the main thread between lines and may read the screens.
    using StepObserver = std::function<void(const std::string& line, const Result& result)>;
    void setStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }

private:
    int runScriptAt(std::istream& in, std::ostream& transcript, std::ostream& errors, const std::string& folder,
                    int depth);
    // Runs the file an include line names; false with *why when it could not be read or a line
    // of it failed.
    bool include(const std::string& name, const std::string& folder, int depth, std::ostream& transcript,
                 std::string* why);
    bool condition(const std::string& id, const std::string& cond, std::string& observed, std::string* why);
    Result tapUntil(const std::string& targetText, const InputTarget& target, const std::string& rest);

    ScriptClock& m_clock;
    Options m_options;
    InputInjector m_injector;
    std::function<Bitmap()> m_picture;
    bool m_terminated = false;
    std::map<std::string, Command> m_commands;
    StepObserver m_stepObserver;
};

}  // namespace zmplatform
