#include "app/DrawCommands.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/shell/InputInjector.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/smartpen/PenSimulator.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace kaldoapp {

namespace {

using Result = ScriptDriver::Result;

Result Fail(std::string why) {
    Result r;
    r.ok = false;
    r.error = std::move(why);
    return r;
}

std::string Text(CGPoint p) {
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", p.x, p.y);
    return text;
}

// The words after the command as points; false with why (naming the word) when one is not.
bool ParsePoints(const std::string& command, const std::vector<std::string>& words, size_t first, double limit,
                 std::vector<CGPoint>& out, std::string& why) {
    if (words.size() <= first) {
        why = command + " needs at least one point x,y";
        return false;
    }
    if (words.size() - first > kMaxStrokePoints) {
        why = command + ": a stroke has at most " + std::to_string(kMaxStrokePoints) + " points, not " +
              std::to_string(words.size() - first);
        return false;
    }
    for (size_t i = first; i < words.size(); ++i) {
        const std::optional<CGPoint> p = ParseStrokePoint(words[i], limit);
        if (!p) {
            char range[32];
            std::snprintf(range, sizeof range, "%g", limit);
            why = command + ": point " + std::to_string(i - first + 1) + " \"" + words[i] +
                  "\" is not x,y with numbers from -" + range + " to " + range;
            return false;
        }
        out.push_back(*p);
    }
    return true;
}

// The finger's identifiers: apart from the injector's own (which count from 1000).
uint64_t NextFinger() {
    static uint64_t next = uint64_t(1) << 40;
    return next++;
}

Result FingerStroke(ScriptDriver& driver, const std::vector<std::string>& args) {
    if (args.empty()) return Fail("stroke needs a view and at least one point x,y");
    std::vector<CGPoint> points;
    std::string why;
    if (!ParsePoints("stroke", args, 1, kMaxViewCoordinate, points, why)) return Fail(why);
    const std::string& id = args[0];
    InputInjector::Found found = InputInjector::find(id);
    if (!found.view) return Fail("stroke: " + found.error);
    UIWindow* window = found.view->window();
    if (!window) return Fail("stroke: " + id + " is in no window");
    UIWindowRef keep = window->windowRef();
    std::vector<CGPoint> inWindow;
    inWindow.reserve(points.size());
    for (const CGPoint& p : points) inWindow.push_back(found.view->convertPointToView(p, nullptr));
    // A person puts the finger on what shows: the stroke starts only where it lands on the view.
    const UIView* hit = window->hitTest(inWindow.front(), nullptr);
    if (!hit || !(hit == found.view || hit->isDescendantOfView(found.view))) {
        std::string over = "nothing";
        if (hit) over = hit->accessibilityIdentifier().empty() ? "a view without a name" : hit->accessibilityIdentifier();
        return Fail("stroke: the touch at " + Text(points.front()) + " of " + id + " lands on " + over +
                    ", not on " + id);
    }
    const uint64_t finger = NextFinger();
    InputInjector::touch(*window, finger, UITouchPhase::Began, inWindow.front());
    for (size_t i = 1; i < inWindow.size(); ++i) {
        driver.clock().advance(16);
        InputInjector::touch(*window, finger, UITouchPhase::Moved, inWindow[i]);
    }
    driver.clock().advance(16);
    InputInjector::touch(*window, finger, UITouchPhase::Ended, inWindow.back());
    driver.clock().advance(0);
    Result r;
    r.output = "stroke " + id + ": " + std::to_string(points.size()) + " points, in the window from " +
               Text(inWindow.front()) + " to " + Text(inWindow.back()) + "\n";
    return r;
}

Result PenStroke(ScriptDriver& driver, const std::vector<std::string>& args) {
    std::vector<CGPoint> points;
    std::string why;
    if (!ParsePoints("pen-stroke", args, 0, 1.0, points, why)) return Fail(why);
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].x < 0 || points[i].y < 0)
            return Fail("pen-stroke: point " + std::to_string(i + 1) + " \"" + args[i] +
                        "\" is off the paper (x and y from 0 to 1)");
    pen::PenSimulator& pens = pen::PenSimulator::shared();
    if (pens.connectedIdentifier().empty())
        return Fail("pen-stroke: no pen is connected (pen add <name>, then connect it on the pen screens)");
    std::vector<pen::PenSimulator::TracePoint> trace;
    trace.reserve(points.size() + 1);
    for (size_t i = 0; i < points.size(); ++i)
        trace.push_back({i == 0 ? int32_t(pen::kPenTouchDown) : int32_t(pen::kPenTouchMove), float(points[i].x),
                         float(points[i].y)});
    // The lift where the pen left the paper.
    trace.push_back({pen::kPenTouchUp, float(points.back().x), float(points.back().y)});
    if (!pens.draw(trace, &why)) return Fail("pen-stroke: " + why);
    // The kit reports on the main queue, and the canvas takes the points in a later turn.
    driver.clock().advance(16);
    driver.clock().advance(16);
    Result r;
    r.output = "pen-stroke: " + std::to_string(points.size()) + " points from " + Text(points.front()) + " to " +
               Text(points.back()) + "\n";
    return r;
}

}  // namespace

std::optional<CGPoint> ParseStrokePoint(const std::string& word, double limit) {
    const size_t comma = word.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == word.size()) return std::nullopt;
    const auto number = [limit](const std::string& text, double& out) {
        if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
        char* end = nullptr;
        errno = 0;
        out = std::strtod(text.c_str(), &end);
        return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out) && std::fabs(out) <= limit;
    };
    CGPoint p;
    if (!number(word.substr(0, comma), p.x) || !number(word.substr(comma + 1), p.y)) return std::nullopt;
    return p;
}

void RegisterDrawCommands(ScriptDriver& driver) {
    ScriptDriver* d = &driver;
    driver.addCommand("stroke",
                      [d](const std::vector<std::string>& args, const std::string&) { return FingerStroke(*d, args); });
    driver.addCommand("pen-stroke",
                      [d](const std::vector<std::string>& args, const std::string&) { return PenStroke(*d, args); });
}

}  // namespace kaldoapp
