#include "platform/shell/TreeDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {

namespace {

std::string Number(double v) {
    double r = std::round(v * 100) / 100;
    if (r == 0) r = 0;  // no "-0"
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", r);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

CGRect WindowFrame(const UIView& v) { return v.convertRectToView(v.bounds(), nullptr); }

// What a view says about itself beyond class, identifier and frame, as (key, value) pairs in
// a fixed order; values are already written (quoted texts, numbers, true).
struct Facts {
    std::vector<std::pair<std::string, std::string>> items;
    void add(std::string key, std::string value) { items.emplace_back(std::move(key), std::move(value)); }
};

Facts FactsOf(const UIView& v) {
    Facts f;
    if (v.isHidden()) f.add("hidden", "true");
    if (std::fabs(v.alpha() - 1) > 0.001) f.add("alpha", Number(v.alpha()));
    if (auto* label = dynamic_cast<const UILabel*>(&v)) f.add("text", Quoted(label->text()));
    if (auto* button = dynamic_cast<const UIButton*>(&v)) f.add("title", Quoted(button->currentTitle()));
    if (auto* field = dynamic_cast<const UITextField*>(&v)) {
        f.add("text", Quoted(field->isSecureTextEntry() ? field->displayedText() : field->text()));
        if (!field->placeholder().empty()) f.add("placeholder", Quoted(field->placeholder()));
    }
    if (auto* textView = dynamic_cast<const UITextView*>(&v)) f.add("text", Quoted(textView->text()));
    if (auto* control = dynamic_cast<const UIControl*>(&v)) {
        if (!control->isEnabled()) f.add("enabled", "false");
        if (control->isSelected()) f.add("selected", "true");
    }
    if (auto* cell = dynamic_cast<const UITableViewCell*>(&v)) {
        if (cell->isSelected()) f.add("selected", "true");
    }
    return f;
}

std::string FrameText(const CGRect& r) {
    return "(" + Number(r.origin.x) + "," + Number(r.origin.y) + "," + Number(r.size.width) + "," +
           Number(r.size.height) + ")";
}

std::string FrameJson(const CGRect& r) {
    return "[" + Number(r.origin.x) + "," + Number(r.origin.y) + "," + Number(r.size.width) + "," +
           Number(r.size.height) + "]";
}

std::string ControllerLabel(UIViewController& c) {
    std::string s = ClassNameOf(c);
    if (!c.title().empty()) s += " " + Quoted(c.title());
    if (auto* alert = dynamic_cast<UIAlertController*>(&c)) s += " alert=" + Quoted(alert->alertTitle());
    return s;
}

std::vector<UIWindow*> Windows() {
    UIApplication& app = UIApplication::sharedApplication();
    std::vector<UIWindow*> out;
    if (UIWindow* key = app.keyWindow()) out.push_back(key);
    for (UIWindow* w : app.windows()) {
        if (w != app.keyWindow()) out.push_back(w);
    }
    return out;
}

// Text.

void ControllerText(UIViewController& c, int depth, std::string& out) {
    const std::string pad(depth * 2, ' ');
    out += pad + ControllerLabel(c) + "\n";
    if (auto* nav = dynamic_cast<UINavigationController*>(&c)) {
        out += pad + "  stack:";
        for (const auto& vc : nav->viewControllers()) out += " [" + ControllerLabel(*vc) + "]";
        out += "\n";
        if (UIViewController* top = nav->topViewController()) {
            for (const auto& child : top->childViewControllers()) ControllerText(*child, depth + 2, out);
        }
    } else if (auto* tabs = dynamic_cast<UITabBarController*>(&c)) {
        out += pad + "  tabs: selected " + std::to_string(tabs->selectedIndex()) + "\n";
        for (const auto& child : tabs->viewControllers()) ControllerText(*child, depth + 2, out);
    } else {
        for (const auto& child : c.childViewControllers()) ControllerText(*child, depth + 1, out);
    }
    // The presented chain hangs on the controller that presents.
    UIViewController* presented = c.presentedViewController();
    if (presented && presented->presentingViewController() == &c) {
        out += pad + "  presents:\n";
        ControllerText(*presented, depth + 2, out);
    }
}

void ViewText(const UIView& v, int depth, std::string& out) {
    out += std::string(depth * 2, ' ') + DescribeView(v) + "\n";
    for (const auto& s : v.subviews()) ViewText(*s, depth + 1, out);
}

// JSON.

void ControllerJson(UIViewController& c, std::string& out) {
    out += "{\"class\":" + Quoted(ClassNameOf(c)) + ",\"title\":" + Quoted(c.title());
    if (auto* nav = dynamic_cast<UINavigationController*>(&c)) {
        out += ",\"stack\":[";
        bool first = true;
        for (const auto& vc : nav->viewControllers()) {
            if (!first) out += ",";
            first = false;
            ControllerJson(*vc, out);
        }
        out += "]";
    } else {
        if (auto* tabs = dynamic_cast<UITabBarController*>(&c))
            out += ",\"selected\":" + std::to_string(tabs->selectedIndex());
        out += ",\"children\":[";
        bool first = true;
        for (const auto& child : c.childViewControllers()) {
            if (!first) out += ",";
            first = false;
            ControllerJson(*child, out);
        }
        out += "]";
    }
    UIViewController* presented = c.presentedViewController();
    if (presented && presented->presentingViewController() == &c) {
        out += ",\"presented\":";
        ControllerJson(*presented, out);
    }
    out += "}";
}

void ViewJson(const UIView& v, std::string& out) {
    out += "{\"class\":" + Quoted(ClassNameOf(v));
    if (!v.accessibilityIdentifier().empty()) out += ",\"id\":" + Quoted(v.accessibilityIdentifier());
    out += ",\"frame\":" + FrameJson(WindowFrame(v));
    for (const auto& [key, value] : FactsOf(v).items) out += ",\"" + key + "\":" + value;
    if (!v.subviews().empty()) {
        out += ",\"subviews\":[";
        bool first = true;
        for (const auto& s : v.subviews()) {
            if (!first) out += ",";
            first = false;
            ViewJson(*s, out);
        }
        out += "]";
    }
    out += "}";
}

}  // namespace

std::string ClassNameOf(const Object& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const size_t template_at = name.find('<');
    const size_t colon = name.rfind("::", template_at == std::string::npos ? name.size() : template_at);
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

std::string DescribeView(const UIView& view) {
    std::string s = ClassNameOf(view);
    if (!view.accessibilityIdentifier().empty()) s += " #" + view.accessibilityIdentifier();
    s += " frame=" + FrameText(WindowFrame(view));
    for (const auto& [key, value] : FactsOf(view).items) {
        if (key == "hidden" || key == "selected")
            s += " " + key;
        else if (key == "enabled")
            s += " disabled";
        else
            s += " " + key + "=" + value;
    }
    return s;
}

std::string DumpTreeText() {
    std::string out;
    UIApplication& app = UIApplication::sharedApplication();
    int index = 0;
    for (UIWindow* w : Windows()) {
        out += "window " + std::to_string(index++);
        if (w == app.keyWindow()) out += " key";
        out += w->isHidden() ? " hidden" : " shown";
        out += " level=" + Number(w->windowLevel()) + " frame=" + FrameText(w->frame()) + "\n";
        if (w->rootViewController()) {
            out += "  controllers:\n";
            ControllerText(*w->rootViewController(), 2, out);
        }
        out += "  views:\n";
        ViewText(*w, 2, out);
    }
    return out;
}

std::string DumpTreeJson() {
    std::string out = "{\"windows\":[";
    UIApplication& app = UIApplication::sharedApplication();
    bool first = true;
    for (UIWindow* w : Windows()) {
        if (!first) out += ",";
        first = false;
        out += "{\"key\":";
        out += w == app.keyWindow() ? "true" : "false";
        out += ",\"hidden\":";
        out += w->isHidden() ? "true" : "false";
        out += ",\"level\":" + Number(w->windowLevel()) + ",\"frame\":" + FrameJson(w->frame());
        if (w->rootViewController()) {
            out += ",\"controller\":";
            ControllerJson(*w->rootViewController(), out);
        }
        out += ",\"view\":";
        ViewJson(*w, out);
        out += "}";
    }
    out += "]}\n";
    return out;
}

}  // namespace zmplatform
