#include "Classes/App/ZMRouter.h"

#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMViewController.h"
#include "platform/Console.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;

namespace {

bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > ZMRouter::kMaxNameLength) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

void Refused(const std::string& route, const std::string& why) { ConsoleWrite("ZMRouter: " + route + " not handled: " + why); }

std::string Param(const URLRouter::Parameters& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

}  // namespace

ZMRouter& ZMRouter::instance() {
    static ZMRouter* router = new ZMRouter();
    return *router;
}

std::map<std::string, std::string> ZMRouter::viewModelViewMappings() {
    return {
        {"LoginRootViewModel", "KDLoginRootViewController"},
        {"KALDOSignInViewModel", "KALDOSignInViewController"},
        {"KALDOJoinMeetingViewModel", "KALDOJoinMeetingViewController"},
        {"SettingsViewModel", "KALDOSettingsViewController"},
        {"LoginSuccessViewModel", "KALDOLoginSuccessViewController"},
        {"EditRoomInfoViewModel", "EditRoomInfoViewController"},
        {"RoomListViewModel", "RoomListViewController"},
        {"MainViewModel", "MainViewController"},
        {"DocumentViewModel", "DocumentViewController"},
        {"ChatViewModel", "ChatViewController"},
        {"ParticipantViewModel", "ParticipantViewController"},
        {"MoreTableViewModel", "MoreTableViewController"},
    };
}

UIViewControllerRef ZMRouter::viewControllerForViewModel(const std::shared_ptr<ZMViewModel>& viewModel) const {
    if (!viewModel) return nullptr;
    const auto table = viewModelViewMappings();
    auto row = table.find(ClassRegistry::shared().nameOf(*viewModel));
    if (row == table.end()) return nullptr;
    auto vc = ClassRegistry::shared().makeAs<ZMViewController>(row->second);
    if (vc) vc->setZMViewModel(viewModel);
    return vc;
}

UIViewControllerRef ZMRouter::screenForViewModelName(const std::string& name) const {
    if (!PlainName(name)) return nullptr;
    ClassRegistry& classes = ClassRegistry::shared();
    if (classes.has(name)) {
        auto viewModel = classes.makeAs<ZMViewModel>(name);
        if (!viewModel) return nullptr;
        viewModel->initialize();
        return viewControllerForViewModel(viewModel);
    }
    const auto table = viewModelViewMappings();
    auto row = table.find(name);
    if (row == table.end()) return nullptr;
    return classes.makeAs<UIViewController>(row->second);
}

bool ZMRouter::openRoute(const std::string& route) { return URLRouter::globalRoutes().routeURL(route); }

void ZMRouter::registerRoutes() {
    URLRouter& routes = URLRouter::globalRoutes();
    routes.addRoute("/push/:viewModel", [this](const URLRouter::Parameters& p) {
        const std::string name = Param(p, "viewModel");
        UINavigationController* nav = ParentViewController::getCurrentNavigationController();
        UIViewControllerRef vc = screenForViewModelName(name);
        if (!vc || !nav) {
            Refused("/push/" + name, vc ? "no navigation controller" : "no screen of that name");
            return false;
        }
        nav->pushViewController(vc, true);
        return true;
    });
    routes.addRoute("/push/:storybard/:identifier/:viewModel(/:data)", [](const URLRouter::Parameters& p) {
        const std::string board = Param(p, "storybard"), identifier = Param(p, "identifier"),
                          name = Param(p, "viewModel");
        const std::string route = "/push/" + board + "/" + identifier + "/" + name;
        if (!PlainName(board) || !PlainName(identifier) || !PlainName(name)) {
            Refused(route, "a name that is no class name");
            return false;
        }
        std::shared_ptr<UIStoryboard> storyboard = UIStoryboard::storyboardWithName(board);
        auto viewModel = ClassRegistry::shared().makeAs<ZMViewModel>(name);
        UINavigationController* nav = ParentViewController::getCurrentNavigationController();
        if (!storyboard || !viewModel || !nav) {
            Refused(route, !storyboard ? "no such storyboard" : !viewModel ? "no such view model" : "no navigation controller");
            return false;
        }
        viewModel->initialize();
        const std::string data = Param(p, "data");
        if (!data.empty()) viewModel->setData(data);
        UIViewControllerRef vc = identifier.empty() ? storyboard->instantiateInitialViewController()
                                                    : storyboard->instantiateViewControllerWithIdentifier(identifier);
        auto screen = std::dynamic_pointer_cast<ZMViewController>(vc);
        if (!screen) {
            Refused(route, "the storyboard has no screen of that identifier");
            return false;
        }
        screen->setZMViewModel(viewModel);
        nav->pushViewController(screen, true);
        return true;
    });
    routes.addRoute("/popTo/:viewModel", [](const URLRouter::Parameters& p) {
        const auto table = viewModelViewMappings();
        auto row = table.find(Param(p, "viewModel"));
        UINavigationController* nav = ParentViewController::getCurrentNavigationController();
        if (row == table.end() || !nav) return false;
        for (const UIViewControllerRef& vc : nav->viewControllers()) {
            if (ClassRegistry::shared().nameOf(*vc) == row->second) {
                nav->popToViewController(vc.get(), true);
                return true;
            }
        }
        return false;
    });
    routes.addRoute("/pop", [](const URLRouter::Parameters&) {
        UINavigationController* nav = ParentViewController::getCurrentNavigationController();
        if (!nav) return false;
        nav->popViewController(true);
        return true;
    });
    routes.addRoute("/popToRoot", [](const URLRouter::Parameters&) {
        UINavigationController* nav = ParentViewController::getCurrentNavigationController();
        if (!nav) return false;
        nav->popToRootViewController(true);
        return true;
    });
    routes.addRoute("/present/:viewModel", [this](const URLRouter::Parameters& p) {
        const std::string name = Param(p, "viewModel");
        UINavigationController* nav = ParentViewController::getCurrentNavigationController();
        UIViewController* from = nav ? nav->visibleViewController() : nullptr;
        UIViewControllerRef vc = screenForViewModelName(name);
        if (!vc || !from) {
            Refused("/present/" + name, vc ? "nothing to present from" : "no screen of that name");
            return false;
        }
        from->presentViewController(make<UINavigationController>(vc), true, nullptr);
        return true;
    });
    routes.addRoute("/dismiss", [](const URLRouter::Parameters&) {
        UIApplicationDelegate* delegate = UIApplication::sharedApplication().delegate();
        UIWindowRef window = delegate ? delegate->window() : nullptr;
        if (auto* root = window ? dynamic_cast<UINavigationController*>(window->rootViewController().get()) : nullptr)
            if (UIViewController* visible = root->visibleViewController()) visible->dismissViewController(true);
        if (UINavigationController* nav = ParentViewController::getCurrentNavigationController())
            if (UIViewController* visible = nav->visibleViewController()) visible->dismissViewController(true);
        return true;
    });
}
