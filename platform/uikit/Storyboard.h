// Storyboards and nibs: screens and views made by builders registered under the names the
// screens use ("RoomList" with identifier "RoomListVC", a nib "SingleVideoView"). A builder
// is code that makes and wires what the interface file would hold; the registry is filled
// at start-up and read on the main thread. An unknown name gives nothing, with a console
// line.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"

namespace zmplatform {

class UIStoryboard {
public:
    using Builder = std::function<UIViewControllerRef()>;
    // Registers the builder of a controller of storyboard name under identifier; an empty
    // identifier names the storyboard's initial controller. A later registration replaces.
    static void registerBuilder(const std::string& name, const std::string& identifier, Builder builder);
    static void unregisterAll();
    // Null when no controller of that name is registered.
    static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name);

    const std::string& name() const { return m_name; }
    UIViewControllerRef instantiateInitialViewController() const;
    UIViewControllerRef instantiateViewControllerWithIdentifier(const std::string& identifier) const;

    explicit UIStoryboard(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

class UINib {
public:
    // What a nib holds, top-level objects first to last (views, as a rule).
    using Builder = std::function<std::vector<std::shared_ptr<Object>>()>;
    static void registerBuilder(const std::string& name, Builder builder);
    static void unregisterAll();
    // Null when no nib of that name is registered.
    static std::shared_ptr<UINib> nibWithName(const std::string& name);
    // The first top-level view of the nib of that name, or null.
    static UIViewRef loadFirstView(const std::string& name);

    const std::string& name() const { return m_name; }
    std::vector<std::shared_ptr<Object>> instantiate() const;

    explicit UINib(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

}  // namespace zmplatform
