#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/Console.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;

namespace {

MeetingFrontTabBarViewController::Hooks& InstalledHooks() {
    static MeetingFrontTabBarViewController::Hooks hooks;
    return hooks;
}

}  // namespace

void MeetingFrontTabBarViewController::setHooks(Hooks hooks) { InstalledHooks() = std::move(hooks); }

void MeetingFrontTabBarViewController::registerClasses() {
    RoomListViewController::registerClasses();
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<MeetingFrontTabBarViewController>(kClassName);
}

std::shared_ptr<MeetingFrontTabBarViewController> MeetingFrontTabBarViewController::init() {
    return make<MeetingFrontTabBarViewController>();
}

MeetingFrontTabBarViewController::~MeetingFrontTabBarViewController() {
    ConsoleWrite("MeetingFrontTabBarViewController:delloc");
}

void MeetingFrontTabBarViewController::viewDidLoad() {
    UITabBarController::viewDidLoad();
    view()->setAccessibilityIdentifier("mainTabBar");
    tabBar()->setTintColor(zmext::zm_rgbByHexString("#3290f6"));
    tabBar()->setUnselectedItemTintColor(zmext::zm_rgbByHexString("#adb0b5"));
    addViewControllers();
    auto flags = AppDelegateFlags::shared();
    if (flags->openByLink || flags->openByLinkMD5) setSelectedIndex(0);
}

void MeetingFrontTabBarViewController::addViewControllers() {
    const auto& hooks = InstalledHooks();
    MeetingFrontService& front = MeetingFrontService::instance();
    const bool cascade = hooks.isCascadeServer ? hooks.isCascadeServer() : front.isCascadeServer();
    const bool zbp = hooks.isSupportZBPLogin ? hooks.isSupportZBPLogin() : front.isSupportZBPLogin();

    UIViewControllerRef meetings;
    if (auto board = UIStoryboard::storyboardWithName(RoomListViewController::kStoryboardName))
        meetings = board->instantiateViewControllerWithIdentifier(RoomListViewController::kIdentifier);
    if (auto list = std::dynamic_pointer_cast<ZMViewController>(meetings))
        list->setZMViewModel(ZMViewModel::create<RoomListViewModel>());
    if (meetings) addChildViewController(meetings, ZMCommonString::getCommonStringByKey("Meeting"), "meeting");
    if (!cascade && zbp)
        addChildViewController(make<ContactsViewController>(), ZMCommonString::getCommonStringByKey("addressbook"),
                               "tab_phonebook");
    addChildViewController(KALDOSettingsViewController::initWithStyle(KALDOSettingsViewController::kSignedIn, "mid"),
                           ZMCommonString::getCommonStringByKey("my"), "tabbar_icon_me");
}

void MeetingFrontTabBarViewController::addChildViewController(const UIViewControllerRef& vc, const std::string& title,
                                                              const std::string& imageName) {
    if (!vc) return;
    vc->setTitle(title);
    const UITabBarItemRef& item = vc->tabBarItem();
    item->title = title;
    item->image = UIImage::imageNamed(imageName);
    item->selectedImage = UIImage::imageNamed(imageName + "_focus");
    item->accessibilityIdentifier = "tab_" + imageName;
    auto nav = make<UIBGNavigationController>(vc);
    std::vector<UIViewControllerRef> tabs = viewControllers();
    tabs.push_back(nav);
    setViewControllers(tabs);
}
