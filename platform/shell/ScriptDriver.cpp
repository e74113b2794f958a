#include "platform/shell/ScriptDriver.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "framecore/base/WTime.h"
#include "platform/net/Reachability.h"
#include "platform/replaykit/BroadcastService.h"
#include "platform/uikit/UIApplication.h"
#include "platform/shell/Presenter.h"
#include "platform/shell/TreeDump.h"
#include "platform/telephony/CallCenter.h"
#include "platform/corebluetooth/CBCentralManager.h"
#include "platform/smartpen/PenSimulator.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"

namespace zmplatform {

namespace {

constexpr uint32_t kFrameMs = 16;

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits off the first word; rest gets what follows (trimmed).
std::string FirstWord(const std::string& s, std::string& rest) {
    const std::string t = Trim(s);
    const size_t space = t.find_first_of(" \t");
    if (space == std::string::npos) {
        rest.clear();
        return t;
    }
    rest = Trim(t.substr(space));
    return t.substr(0, space);
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(out);
}

// Durations up to ten minutes: longer ones are typing slips, and would keep a headless run busy.
constexpr double kLongestMs = 600000;

bool ParseMs(const std::string& s, uint32_t& out) {
    double v = 0;
    if (!ParseNumber(s, v) || v < 0 || v > kLongestMs || v != std::floor(v)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool ParseTarget(const std::string& s, InputTarget& out, std::string* why) {
    if (s.empty()) {
        *why = "a target is needed (an identifier or @x,y)";
        return false;
    }
    if (s[0] != '@') {
        out = InputTarget::named(s);
        return true;
    }
    const size_t comma = s.find(',');
    double x = 0, y = 0;
    if (comma == std::string::npos || !ParseNumber(s.substr(1, comma - 1), x) || !ParseNumber(s.substr(comma + 1), y)) {
        *why = "bad point \"" + s + "\" (expected @x,y)";
        return false;
    }
    out = InputTarget::at({x, y});
    return true;
}

// The text a view shows, if it is one that shows text.
bool TextOf(UIView* v, std::string& text) {
    if (auto* label = dynamic_cast<UILabel*>(v)) {
        text = label->text();
        return true;
    }
    if (auto* field = dynamic_cast<UITextField*>(v)) {
        text = field->text();
        return true;
    }
    if (auto* textView = dynamic_cast<UITextView*>(v)) {
        text = textView->text();
        return true;
    }
    if (auto* button = dynamic_cast<UIButton*>(v)) {
        text = button->currentTitle();
        return true;
    }
    return false;
}

bool KnownCondition(const std::string& name) {
    static const char* names[] = {"exists",  "gone",     "shown",    "hidden",     "enabled",
                                  "disabled", "selected", "unselected", "text"};
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

bool AnyShown(const std::string& id) {
    for (UIView* v : InputInjector::findAll(id)) {
        if (InputInjector::isShown(v)) return true;
    }
    return false;
}

}  // namespace

void TestClockScript::step(uint32_t ms) {
    WBASELIB::TestClock::Advance(ms);
    if (m_onFrame) m_onFrame(ms);
}

void TestClockScript::advance(uint32_t ms) {
    m_loop.RunUntilIdle();
    while (ms > 0) {
        const uint32_t frame = ms < kFrameMs ? ms : kFrameMs;
        step(frame);
        m_loop.RunUntilIdle();
        ms -= frame;
    }
}

bool TestClockScript::runUntil(const std::function<bool()>& done, uint32_t ms) {
    m_loop.RunUntilIdle();
    if (done()) return true;
    uint32_t passed = 0;
    while (passed < ms) {
        const uint32_t frame = ms - passed < kFrameMs ? ms - passed : kFrameMs;
        step(frame);
        passed += frame;
        m_loop.RunUntilIdle();
        if (done()) return true;
    }
    return false;
}

void RealClockScript::advance(uint32_t ms) {
    m_loop.RunUntilIdle();
    if (ms > 0) m_loop.RunUntil([] { return false; }, ms);
}

bool RealClockScript::runUntil(const std::function<bool()>& done, uint32_t ms) {
    m_loop.RunUntilIdle();
    if (done()) return true;
    return m_loop.RunUntil(done, ms);
}

ScriptDriver::ScriptDriver(ScriptClock& clock, Options options)
    : m_clock(clock), m_options(std::move(options)), m_injector([&clock](uint32_t ms) { clock.advance(ms); }) {
    m_picture = [] {
        UIWindow* key = UIApplication::sharedApplication().keyWindow();
        return key ? RenderWindow(*key) : Bitmap();
    };
}

// Whether cond holds for id now; observed says what was seen when it does not.
bool ScriptDriver::condition(const std::string& id, const std::string& cond, std::string& observed, std::string*) {
    std::string rest;
    const std::string name = FirstWord(cond, rest);
    if (name == "exists" || name == "gone") {
        const bool shown = AnyShown(id);
        observed = shown ? "\"" + id + "\" is shown" : "no \"" + id + "\" is shown";
        return (name == "exists") == shown;
    }
    InputInjector::Found found = InputInjector::find(id);
    if (!found.view) {
        observed = found.error;
        return false;
    }
    UIView* v = found.view;
    if (name == "shown" || name == "hidden") {
        const bool shown = InputInjector::isShown(v);
        observed = "\"" + id + "\" is " + (shown ? "shown" : "hidden");
        return (name == "shown") == shown;
    }
    if (name == "enabled" || name == "disabled") {
        auto* control = dynamic_cast<UIControl*>(v);
        if (!control) {
            observed = "\"" + id + "\" is not a control";
            return false;
        }
        observed = "\"" + id + "\" is " + (control->isEnabled() ? "enabled" : "disabled");
        return (name == "enabled") == control->isEnabled();
    }
    if (name == "selected" || name == "unselected") {
        bool selected = false;
        if (auto* control = dynamic_cast<UIControl*>(v))
            selected = control->isSelected();
        else if (auto* cell = dynamic_cast<UITableViewCell*>(v))
            selected = cell->isSelected();
        else {
            observed = "\"" + id + "\" cannot be selected";
            return false;
        }
        observed = "\"" + id + "\" is " + (selected ? "selected" : "not selected");
        return (name == "selected") == selected;
    }
    // text <value>
    std::string text;
    if (!TextOf(v, text)) {
        observed = "\"" + id + "\" shows no text";
        return false;
    }
    observed = "\"" + id + "\" text is \"" + text + "\"";
    return text == Unquote(rest);
}

ScriptDriver::Result ScriptDriver::tapUntil(const std::string& targetText, const InputTarget& target,
                                            const std::string& rest) {
    Result r;
    auto fail = [&r](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    // What follows "until": "<id> <condition> [within <ms>]", checked as wait-until checks it.
    std::string condText = Trim(rest.substr(rest.find("until") + 5));
    uint32_t timeout = m_options.defaultTimeoutMs;
    const std::vector<std::string> w = Words(condText);
    if (w.size() >= 2 && w[w.size() - 2] == "within") {
        if (!ParseMs(w.back(), timeout)) return fail("tap until: bad time-out \"" + w.back() + "\" (whole ms, up to 600000)");
        condText = Trim(condText.substr(0, condText.rfind("within")));
    }
    std::string cond, condValue;
    const std::string id = FirstWord(condText, cond);
    const std::string condName = FirstWord(cond, condValue);
    if (id.empty() || condName.empty()) return fail("tap until takes a target, an identifier and a condition");
    if (!KnownCondition(condName) || (condName != "text" && !condValue.empty()))
        return fail("tap until: bad condition \"" + cond + "\"");
    // Each round: a tap, the screen's animations settled, then the condition awaited briefly. A
    // view that a tap toggles (and that also changes by itself, such as tool bars that hide after
    // a while or show for an event) ends in the asked state whatever state the tap found.
    constexpr uint32_t kSettleMs = 600;
    constexpr uint32_t kAwaitMs = 1400;
    std::string observed, why;
    uint32_t spent = 0;
    int taps = 0;
    do {
        if (!m_injector.tap(target, &why)) return fail("tap " + targetText + ": " + why);
        ++taps;
        m_clock.advance(kSettleMs);
        if (m_clock.runUntil([&] { return condition(id, cond, observed, &why); }, kAwaitMs)) {
            r.output = "taps " + std::to_string(taps) + "\n";
            return r;
        }
        spent += kSettleMs + kAwaitMs;
    } while (spent < timeout);
    return fail("tap " + targetText + " until " + id + " " + cond + ": not met after " + std::to_string(taps) +
                " taps in " + std::to_string(spent) + " ms: " + observed);
}

ScriptDriver::Result ScriptDriver::runLine(const std::string& rawLine) {
    Result r;
    auto fail = [&r](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    const std::string line = Trim(rawLine);
    if (line.empty() || line[0] == '#') return r;
    std::string rest;
    const std::string cmd = FirstWord(line, rest);
    const std::vector<std::string> args = Words(rest);
    std::string why;

    if (cmd == "tap" || cmd == "longpress" || cmd == "drag" || cmd == "swipe" || cmd == "pinch") {
        InputTarget target;
        if (args.empty()) return fail(cmd + " needs a target (an identifier or @x,y)");
        if (!ParseTarget(args[0], target, &why)) return fail(cmd + ": " + why);
        bool done = false;
        if (cmd == "tap" && args.size() > 1 && args[1] == "until") return tapUntil(args[0], target, rest);
        if (cmd == "tap") {
            if (args.size() != 1) return fail("tap takes one target (or: tap <target> until <id> <condition>)");
            done = m_injector.tap(target, &why);
        } else if (cmd == "longpress") {
            uint32_t ms = 800;
            if (args.size() > 2 || (args.size() == 2 && !ParseMs(args[1], ms)))
                return fail("longpress takes a target and an optional duration in ms (up to 600000)");
            done = m_injector.longPress(target, ms, &why);
        } else if (cmd == "drag") {
            double dx = 0, dy = 0;
            if (args.size() != 3 || !ParseNumber(args[1], dx) || !ParseNumber(args[2], dy) || std::fabs(dx) > 100000 ||
                std::fabs(dy) > 100000)
                return fail("drag takes a target, dx and dy (within 100000 points)");
            done = m_injector.drag(target, {dx, dy}, &why);
        } else if (cmd == "swipe") {
            static const std::pair<const char*, SwipeDirection> dirs[] = {{"left", SwipeDirection::Left},
                                                                         {"right", SwipeDirection::Right},
                                                                         {"up", SwipeDirection::Up},
                                                                         {"down", SwipeDirection::Down}};
            if (args.size() != 2) return fail("swipe takes a target and left, right, up or down");
            const SwipeDirection* dir = nullptr;
            for (const auto& d : dirs) {
                if (args[1] == d.first) dir = &d.second;
            }
            if (!dir) return fail("swipe: unknown direction \"" + args[1] + "\" (left, right, up or down)");
            done = m_injector.swipe(target, *dir, &why);
        } else {
            double scale = 0;
            if (args.size() != 2 || !ParseNumber(args[1], scale) || scale <= 0 || scale > 100)
                return fail("pinch takes a target and a scale above 0, up to 100");
            done = m_injector.pinch(target, scale, &why);
        }
        if (!done) return fail(cmd + ": " + why);
        return r;
    }
    if (cmd == "type" || cmd == "mark") {
        if (rest.empty() && cmd == "type") return fail("type needs the text to type");
        const bool done = cmd == "type" ? m_injector.type(rest, &why) : m_injector.setMarkedText(rest, &why);
        if (!done) return fail(cmd + ": " + why);
        return r;
    }
    if (cmd == "commit" || cmd == "return" || cmd == "backspace") {
        int count = 1;
        if (cmd == "backspace" && !args.empty()) {
            double n = 0;
            if (args.size() != 1 || !ParseNumber(args[0], n) || n < 1 || n > 10000 || n != std::floor(n))
                return fail("backspace takes an optional count from 1 to 10000");
            count = static_cast<int>(n);
        } else if (!args.empty()) {
            return fail(cmd + " takes no arguments");
        }
        bool done = cmd == "commit" ? m_injector.commitMarkedText(&why)
                    : cmd == "return" ? m_injector.returnKey(&why)
                                      : m_injector.backspace(count, &why);
        if (!done) return fail(cmd + ": " + why);
        return r;
    }
    if (cmd == "expect" || cmd == "wait-until") {
        std::string condText;
        const std::string id = FirstWord(rest, condText);
        uint32_t timeout = m_options.defaultTimeoutMs;
        if (cmd == "wait-until") {
            const std::vector<std::string> w = Words(condText);
            if (w.size() >= 2 && w[w.size() - 2] == "within") {
                if (!ParseMs(w.back(), timeout))
                    return fail("wait-until: bad time-out \"" + w.back() + "\" (whole ms, up to 600000)");
                condText = Trim(condText.substr(0, condText.rfind("within")));
            }
        }
        std::string condRest;
        const std::string condName = FirstWord(condText, condRest);
        if (id.empty() || condName.empty()) return fail(cmd + " takes an identifier and a condition");
        if (!KnownCondition(condName))
            return fail(cmd + ": unknown condition \"" + condName +
                        "\" (exists, gone, shown, hidden, enabled, disabled, selected, unselected, text <value>)");
        if (condName != "text" && !condRest.empty()) return fail(cmd + ": " + condName + " takes no value");
        std::string observed;
        if (cmd == "expect") {
            m_clock.advance(0);
            if (!condition(id, condText, observed, &why))
                return fail("expect " + id + " " + condText + " failed: " + observed);
            return r;
        }
        const bool met = m_clock.runUntil([&] { return condition(id, condText, observed, &why); }, timeout);
        if (!met)
            return fail("wait-until " + id + " " + condText + " timed out after " + std::to_string(timeout) +
                        " ms: " + observed);
        return r;
    }
    if (cmd == "advance") {
        uint32_t ms = 0;
        if (args.size() != 1 || !ParseMs(args[0], ms))
            return fail("advance takes a whole number of ms (up to 600000)");
        m_clock.advance(ms);
        return r;
    }
    if (cmd == "snapshot") {
        if (args.size() != 1) return fail("snapshot takes one name");
        if (m_options.snapshotFolder.empty()) return fail("snapshot: no snapshot folder given");
        if (SnapshotFileName(args[0], &why).empty()) return fail("snapshot: " + why);
        m_clock.advance(0);
        const Bitmap picture = m_picture ? m_picture() : Bitmap();
        if (picture.width <= 0) return fail("snapshot: there is no key window to take");
        if (!WriteSnapshot(picture, m_options.snapshotFolder, args[0], &why)) return fail("snapshot: " + why);
        return r;
    }
    if (cmd == "dump") {
        if (args.size() > 1 || (args.size() == 1 && args[0] != "json")) return fail("dump takes nothing or \"json\"");
        m_clock.advance(0);
        r.output = args.empty() ? DumpTreeText() : DumpTreeJson();
        return r;
    }
    if (cmd == "rotate") {
        static const std::pair<const char*, UIDeviceOrientation> names[] = {
            {"portrait", UIDeviceOrientation::Portrait},
            {"landscape", UIDeviceOrientation::LandscapeLeft},
            {"landscape-left", UIDeviceOrientation::LandscapeLeft},
            {"landscape-right", UIDeviceOrientation::LandscapeRight},
            {"upside-down", UIDeviceOrientation::PortraitUpsideDown}};
        if (args.size() != 1) return fail("rotate takes one orientation");
        for (const auto& n : names) {
            if (args[0] == n.first) {
                m_injector.rotate(n.second);
                return r;
            }
        }
        return fail("rotate: unknown orientation \"" + args[0] +
                    "\" (portrait, landscape, landscape-left, landscape-right, upside-down)");
    }
    if (cmd == "net") {
        static const std::pair<const char*, int> names[] = {
            {"wifi", kReachabilityViaWiFi}, {"wwan", kReachabilityViaWWAN}, {"none", kReachabilityNotReachable}};
        if (args.size() != 1) return fail("net takes wifi, wwan or none");
        for (const auto& n : names) {
            if (args[0] == n.first) {
                if (!m_injector.setNetwork(n.second, &why)) return fail("net: " + why);
                return r;
            }
        }
        return fail("net: unknown status \"" + args[0] + "\" (wifi, wwan or none)");
    }
    if (cmd == "phone") {
        if (args.empty() || args.size() > 2) return fail("phone takes incoming, dial, connect or end [call id]");
        const int64_t state = CallCenter::stateOfWord(args[0]);
        if (state < 0) return fail("phone: unknown event \"" + args[0] + "\" (incoming, dial, connect or end)");
        CallCenter::report(args.size() == 2 ? args[1] : "call-1", state);
        return r;
    }
    if (cmd == "broadcast") {
        if (args.size() != 1 || (args[0] != "start" && args[0] != "stop")) return fail("broadcast takes start or stop");
        BroadcastService& service = BroadcastService::shared();
        if (!(args[0] == "start" ? service.requestStart() : service.requestStop()))
            return fail("broadcast " + args[0] + ": the broadcast extension did not take it");
        m_clock.advance(0);
        return r;
    }
    if (cmd == "bluetooth") {
        const int64_t state = args.size() == 1 ? CBCentralManager::stateOfWord(args[0]) : -1;
        if (state < 0) return fail("bluetooth takes on or off");
        CBCentralManager::setDeviceState(state);
        m_clock.advance(0);
        return r;
    }
    if (cmd == "pen") {
        if (!args.empty() && args[0] == "add") {
            pen::PenSimulator::Answer answer{};
            if (args.size() < 2 || args.size() > 3 || !pen::PenSimulator::answerOfWord(args.size() == 3 ? args[2] : "", answer))
                return fail("pen add takes a name and then fail, silent or nothing");
            if (pen::PenSimulator::shared().addPen(args[1], answer, 6, &why).empty()) return fail("pen add: " + why);
            m_clock.advance(0);
            return r;
        }
        if (!args.empty() && args[0] == "draw") {
            if (args.size() != 2) return fail("pen draw takes a trace file");
            std::ifstream in(args[1]);
            if (!in.is_open()) return fail("pen draw: cannot read " + args[1]);
            std::vector<pen::PenSimulator::TracePoint> trace;
            if (!pen::PenSimulator::parseTrace(in, trace, &why)) return fail("pen draw: " + args[1] + " " + why);
            if (!pen::PenSimulator::shared().draw(trace, &why)) return fail("pen draw: " + why);
            m_clock.advance(0);
            return r;
        }
        return fail("pen takes add <name> [fail|silent] or draw <trace file>");
    }
    if (cmd == "background" || cmd == "foreground" || cmd == "memory-warning") {
        if (!args.empty()) return fail(cmd + " takes no arguments");
        if (cmd == "background")
            m_injector.background();
        else if (cmd == "foreground")
            m_injector.foreground();
        else
            m_injector.memoryWarning();
        return r;
    }
    if (cmd == "url") {
        if (rest.empty()) return fail("url needs the address to open");
        UIApplication& app = UIApplication::sharedApplication();
        if (!app.openURL(rest)) return fail("url: the app did not open " + rest);
        m_clock.advance(0);
        return r;
    }
    if (cmd == "include") return fail("include works in a script file only");
    if (cmd == "terminate") {
        if (!args.empty()) return fail("terminate takes no arguments");
        if (m_terminated) return fail("terminate: the app has ended already");
        UIApplication::sharedApplication().terminate();
        m_terminated = true;
        return r;
    }
    auto own = m_commands.find(cmd);
    if (own != m_commands.end()) return own->second(args, rest);
    return fail("unknown command \"" + cmd + "\"");
}

bool ScriptDriver::addCommand(const std::string& name, Command command) {
    static const char* const kBuiltIn[] = {
        "tap",       "longpress", "drag",   "swipe",  "pinch",      "type",       "mark",      "commit",
        "backspace", "return",    "expect", "wait-until", "advance", "snapshot", "dump",      "rotate",
        "net",       "background", "foreground", "memory-warning", "phone", "broadcast", "bluetooth",
        "pen",       "url",       "include", "terminate"};
    if (name.empty() || !command || m_commands.count(name)) return false;
    for (const char* b : kBuiltIn)
        if (name == b) return false;
    m_commands.emplace(name, std::move(command));
    return true;
}

int ScriptDriver::runScript(std::istream& in, std::ostream& transcript, std::ostream& errors, const std::string& folder) {
    return runScriptAt(in, transcript, errors, folder, 0);
}

int ScriptDriver::runScriptAt(std::istream& in, std::ostream& transcript, std::ostream& errors, const std::string& folder,
                              int depth) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        transcript << "> " << t << "\n";
        std::string rest;
        if (FirstWord(t, rest) == "include") {
            std::string why;
            if (!include(rest, folder, depth, transcript, &why)) {
                transcript << "error: " << why << "\n";
                errors << "line " << number << ": " << why << "\n";
                if (m_stepObserver) m_stepObserver(t, Result{false, std::string(), why});
                return 1;
            }
            transcript << "ok\n";
            if (m_stepObserver) m_stepObserver(t, Result{});
            continue;
        }
        Result r = runLine(t);
        transcript << r.output;
        if (m_stepObserver) m_stepObserver(t, r);
        if (!r.ok) {
            transcript << "error: " << r.error << "\n";
            errors << "line " << number << ": " << r.error << "\n";
            return 1;
        }
        transcript << "ok\n";
    }
    return 0;
}

bool ScriptDriver::include(const std::string& name, const std::string& folder, int depth, std::ostream& transcript,
                           std::string* why) {
    namespace fs = std::filesystem;
    if (name.empty()) {
        *why = "include needs a file";
        return false;
    }
    if (depth >= kMaxIncludeDepth) {
        *why = "include " + name + ": nested more than " + std::to_string(kMaxIncludeDepth) + " deep";
        return false;
    }
    const fs::path given(name);
    const fs::path path = given.is_relative() && !folder.empty() ? fs::path(folder) / given : given;
    // Plain files only: a folder opens as a stream that reads nothing (it would pass for an empty
    // script), and a device or a pipe (/dev/zero, /dev/stdin) would be read without end.
    std::error_code ec;
    std::ifstream in;
    if (fs::is_regular_file(path, ec)) in.open(path);
    if (!in.is_open()) {
        *why = "include: cannot read " + path.string();
        return false;
    }
    std::ostringstream errors;
    if (runScriptAt(in, transcript, errors, path.parent_path().string(), depth + 1) != 0) {
        std::string inner = errors.str();
        while (!inner.empty() && inner.back() == '\n') inner.pop_back();
        *why = "include " + name + ": " + inner;
        return false;
    }
    return true;
}

int ScriptDriver::runRepl(std::istream& in, std::ostream& out, const std::string& prompt) {
    int status = 0;
    std::string line;
    int number = 0;
    for (;;) {
        if (!prompt.empty()) out << prompt << std::flush;
        if (!std::getline(in, line)) break;
        ++number;
        const std::string t = Trim(line);
        if (t == "quit" || t == "exit") break;
        Result r = runLine(t);
        if (m_terminated) {
            out << r.output << "ok\n" << std::flush;
            break;  // the app has ended
        }
        out << r.output;
        if (!r.ok) {
            out << "error: line " << number << ": " << r.error << "\n";
            status = 1;
        } else if (!t.empty() && t[0] != '#') {
            out << "ok\n";
        }
        out << std::flush;
    }
    return status;
}

}  // namespace zmplatform
