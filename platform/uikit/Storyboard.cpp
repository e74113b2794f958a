#include "platform/uikit/Storyboard.h"

#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

std::map<std::string, std::map<std::string, UIStoryboard::Builder>>& Storyboards() {
    static std::map<std::string, std::map<std::string, UIStoryboard::Builder>> boards;
    return boards;
}

std::map<std::string, UINib::Builder>& Nibs() {
    static std::map<std::string, UINib::Builder> nibs;
    return nibs;
}

}  // namespace

void UIStoryboard::registerBuilder(const std::string& name, const std::string& identifier, Builder builder) {
    UIKitCheckMainThread("UIStoryboard::registerBuilder");
    if (builder) Storyboards()[name][identifier] = std::move(builder);
    else if (auto it = Storyboards().find(name); it != Storyboards().end()) it->second.erase(identifier);
}

void UIStoryboard::unregisterAll() { Storyboards().clear(); }

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name) {
    auto it = Storyboards().find(name);
    if (it == Storyboards().end() || it->second.empty()) {
        UIKitLog("no storyboard named \"" + name + "\"");
        return nullptr;
    }
    return std::make_shared<UIStoryboard>(name);
}

UIViewControllerRef UIStoryboard::instantiateInitialViewController() const { return instantiateViewControllerWithIdentifier(""); }

UIViewControllerRef UIStoryboard::instantiateViewControllerWithIdentifier(const std::string& identifier) const {
    auto board = Storyboards().find(m_name);
    if (board != Storyboards().end()) {
        if (auto it = board->second.find(identifier); it != board->second.end()) {
            if (UIViewControllerRef vc = it->second()) return vc;
        }
    }
    UIKitLog("storyboard \"" + m_name + "\" has no controller \"" + identifier + "\"");
    return nullptr;
}

void UINib::registerBuilder(const std::string& name, Builder builder) {
    UIKitCheckMainThread("UINib::registerBuilder");
    if (builder) Nibs()[name] = std::move(builder);
    else Nibs().erase(name);
}

void UINib::unregisterAll() { Nibs().clear(); }

std::shared_ptr<UINib> UINib::nibWithName(const std::string& name) {
    if (!Nibs().count(name)) {
        UIKitLog("no nib named \"" + name + "\"");
        return nullptr;
    }
    return std::make_shared<UINib>(name);
}

std::vector<std::shared_ptr<Object>> UINib::instantiate() const {
    auto it = Nibs().find(m_name);
    if (it == Nibs().end()) {
        UIKitLog("no nib named \"" + m_name + "\"");
        return {};
    }
    return it->second();
}

UIViewRef UINib::loadFirstView(const std::string& name) {
    auto nib = nibWithName(name);
    if (!nib) return nullptr;
    for (const auto& o : nib->instantiate()) {
        if (auto v = std::dynamic_pointer_cast<UIView>(o)) return v;
    }
    UIKitLog("nib \"" + name + "\" holds no view");
    return nullptr;
}

}  // namespace zmplatform
