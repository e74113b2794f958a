#include "Classes/MeetingInside/DataArea/Document/DocumentViewController.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/Image.h"
#include "platform/router/URLRouter.h"

using namespace zmplatform;

namespace {

bool Landscape() {
    const auto room = MeetingRoomService::shareInstance();
    return room && room->isLandscape();
}

UIBarButtonItemRef BackItem(std::function<void()> action) {
    auto item = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("BackArrow"), UIBarButtonItemStyle::Plain,
                                                  std::move(action));
    item->accessibilityIdentifier = "documentBackButton";
    return item;
}

std::shared_ptr<UITableView> MakeTable(const CGRect& frame) {
    auto table = std::make_shared<UITableView>(frame);
    table->setAccessibilityIdentifier("documentTableView");
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setTableFooterView(std::make_shared<UIView>());
    return table;
}

}  // namespace

// ---- a folder level ----

DocumentTableViewController::DocumentTableViewController(std::weak_ptr<Object> callbackTarget,
                                                         std::function<void()> callbackSelector)
    : m_callbackTarget(std::move(callbackTarget)), m_callbackSelector(std::move(callbackSelector)) {}

void DocumentTableViewController::loadView() {
    UIViewController::loadView();
    m_table = MakeTable(view()->bounds());
    view()->addSubview(m_table);
}

UITableView* DocumentTableViewController::tableView() {
    loadViewIfNeeded();
    return m_table.get();
}

void DocumentTableViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    std::weak_ptr<UIViewController> weak = ref();
    navigationItem().setLeftBarButtonItem(BackItem([weak] {
        if (auto level = std::static_pointer_cast<DocumentTableViewController>(weak.lock())) level->onBackButtonTap();
    }));
}

void DocumentTableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    showOrHideStatusBar();
}

void DocumentTableViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    showOrHideStatusBar();
}

void DocumentTableViewController::showOrHideStatusBar() {
    isHideStatusBar = Landscape();
    setNeedsStatusBarAppearanceUpdate();
}

void DocumentTableViewController::onBackButtonTap() {
    auto keep = ref();
    if (m_callbackTarget.lock() && m_callbackSelector) m_callbackSelector();
    if (UINavigationController* nav = navigationController()) nav->popViewController(true);
}

// ---- the browser ----

DocumentViewController::DocumentViewController() {
    filelist.reserve(5);
    getRoomFileList();
}

DocumentViewController::~DocumentViewController() { m_bindings.dispose(); }

std::shared_ptr<DocumentViewController> DocumentViewController::self() {
    return std::static_pointer_cast<DocumentViewController>(ref());
}

bool DocumentViewController::isGuidText(const std::string& text) {
    size_t fields = 1, length = 0;
    for (char c : text) {
        if (c == ',') {
            if (length == 0) return false;
            ++fields;
            length = 0;
        } else if (std::isxdigit(static_cast<unsigned char>(c)) && length < 8) {
            ++length;
        } else {
            return false;
        }
    }
    return fields == 11 && length > 0;
}

void DocumentViewController::getRoomFileList() {
    filelist.clear();
    ConfDataContainerAdaptor::getInstance().getRooFilemList(&filelist);
    for (const Item& item : filelist)
        if (item && item->wFileType == 4) fileFolderArray.push_back(item);
}

void DocumentViewController::getCurrentFolderFileList() {
    currentFolderFileList.clear();
    if (fileFolderArray.empty()) return;
    const std::string folder = fileFolderArray.back()->guidFile;
    for (const Item& item : filelist)
        if (item && item->guidParent == folder) currentFolderFileList.push_back(item);
}

UIViewController* DocumentViewController::currentTableVC() const {
    auto vc = m_currentTableVC.lock();
    return vc.get();
}

void DocumentViewController::setCurrentTableVC(UIViewController* vc) {
    m_currentTableVC = vc ? vc->ref() : std::shared_ptr<UIViewController>();
}

void DocumentViewController::loadView() {
    UIViewController::loadView();
    m_table = MakeTable(view()->bounds());
    view()->addSubview(m_table);
}

UITableView* DocumentViewController::tableView() {
    loadViewIfNeeded();
    return m_table.get();
}

void DocumentViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
    setTitle(ZMCommonString::getCommonStringByKey("share_document"));
    std::weak_ptr<DocumentViewController> weak = self();
    navigationItem().setLeftBarButtonItem(BackItem([weak] {
        if (auto s = weak.lock()) s->onBackButtonTapped();
    }));
    setCurrentTableVC(this);
    m_table->setDataSource(self());
    m_table->setDelegate(self());
    m_table->setTableHeaderView(std::make_shared<UIView>(CGRect{{0, 0}, {view()->bounds().size.width, 20}}));
    bindHandles();
}

void DocumentViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (UINavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    showOrHideStatusBar();
    m_table->reloadData();
}

void DocumentViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
    showOrHideStatusBar();
}

void DocumentViewController::showOrHideStatusBar() {
    isHideStatusBar = Landscape();
    setNeedsStatusBarAppearanceUpdate();
}

// ---- the table of every level ----

long DocumentViewController::numberOfRowsInSection(UITableView&, long) {
    getCurrentFolderFileList();
    if (currentFolderFileList.empty()) {
        ZMAppHUD::stopBusyHUD();
        ZMAppHUD::showHUDAddTo(nullptr, ZMCommonString::getCommonStringByKey("noDocumentRecord"));
    }
    return long(currentFolderFileList.size());
}

UITableViewCellRef DocumentViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    UITableViewCellRef cell = t.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, kCellIdentifier);
    cell->imageView()->setImage(nullptr);
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    if (indexPath.row < 0 || size_t(indexPath.row) >= currentFolderFileList.size()) return cell;
    const Item& item = currentFolderFileList[size_t(indexPath.row)];
    if (item->wFileType >= 1 && item->wFileType <= 3) {
        cell->imageView()->setImage(UIImage::imageNamed("file"));
    } else if (item->wFileType == 0) {
        cell->imageView()->setImage(UIImage::imageNamed("folder"));
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    }
    cell->textLabel()->setText(item->strFileDisplayName);
    cell->textLabel()->setFont(UIFont::systemFontOfSize(16));
    cell->setAccessibilityIdentifier(item->strFileDisplayName);
    return cell;
}

void DocumentViewController::willDisplayCell(UITableView&, UITableViewCell& cell, NSIndexPath) {
    cell.setSeparatorInset(UIEdgeInsets{});
}

void DocumentViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || size_t(indexPath.row) >= currentFolderFileList.size()) return;
    const Item item = currentFolderFileList[size_t(indexPath.row)];
    if (item->wFileType >= 1 && item->wFileType <= 3)
        openDocument(item);
    else if (item->wFileType == 0)
        openFolder(item);
}

void DocumentViewController::openDocument(const Item& item) {
    auto keep = self();
    if (const auto room = MeetingRoomService::shareInstance())
        if (auto layout = room->layoutModel()) layout->mainViewLayout.set(2);
    URLRouter::globalRoutes().routeURL(kPopToMainRoute);
    const auto service = DataAreaService::instance();
    if (service->checkHaveWhiteBoardSharePermission()) {
        RoomUserInfoObj local;
        if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&local);
        std::weak_ptr<DataAreaService> weakService = service;
        const FileListItemObj file = *item;
        RolePermissionManager::shared().sharedWithLayoutRights(
            1, 6, int32_t(local.dwUserID), 0,
            [weakService, file](bool success, const std::shared_ptr<OperateRightsDataObj>& answer) {
                if (!success || !answer) return;
                if (auto s = weakService.lock()) s->openWithFileListItem(file, *answer);
            });
    }
    setCurrentTableVC(this);
    if (fileFolderArray.size() > 1) fileFolderArray.resize(1);
}

void DocumentViewController::openFolder(const Item& item) {
    fileFolderArray.push_back(item);
    std::weak_ptr<DocumentViewController> weak = self();
    auto level = make<DocumentTableViewController>(weak, [weak] {
        if (auto s = weak.lock()) s->documentTableVCPop();
    });
    level->setTitle(item->strFileDisplayName);
    level->tableView()->setDataSource(self());
    level->tableView()->setDelegate(self());
    if (UINavigationController* nav = navigationController()) nav->pushViewController(level, true);
    setCurrentTableVC(level.get());
}

// ---- going back ----

void DocumentViewController::reloadCurrent() {
    UIViewController* current = currentTableVC();
    if (current == this) {
        m_table->reloadData();
    } else if (auto* level = dynamic_cast<DocumentTableViewController*>(current)) {
        level->tableView()->reloadData();
    }
}

void DocumentViewController::documentTableVCPop() {
    if (fileFolderArray.empty()) return;
    fileFolderArray.pop_back();
    UINavigationController* nav = navigationController();
    if (nav) {
        const auto& stack = nav->viewControllers();
        if (stack.size() >= 2) setCurrentTableVC(stack[stack.size() - 2].get());
    }
    reloadCurrent();
}

void DocumentViewController::closeCurrentTableView() {
    UIViewController* current = currentTableVC();
    UINavigationController* nav = current ? current->navigationController() : nullptr;
    if (!nav || current == this) return;
    nav->popViewController(true);
    if (!fileFolderArray.empty()) {
        fileFolderArray.pop_back();
        setCurrentTableVC(nav->topViewController());
        reloadCurrent();
    }
}

void DocumentViewController::onBackButtonTapped() {
    auto keep = self();
    setCurrentTableVC(this);
    if (UINavigationController* nav = navigationController()) {
        nav->popViewController(true);
        nav->setNavigationBarHidden(true, true);
    }
}

void DocumentViewController::popAllDocumentVC() {
    auto keep = self();
    if (fileFolderArray.size() > 1) {
        fileFolderArray.resize(1);
        if (UINavigationController* nav = navigationController()) nav->popToViewController(this, false);
    }
    onBackButtonTapped();
}

// ---- the room's events ----

void DocumentViewController::bindHandles() {
    auto& hub = meetingInsideManager::instance();
    std::weak_ptr<DocumentViewController> weak = self();
    // Each event is handled on the main queue, in the order sent, then the shown level reloads.
    auto later = [weak](std::function<void(DocumentViewController&)> handle) {
        DispatchQueue::main().async([weak, handle] {
            auto s = weak.lock();
            if (!s) return;
            handle(*s);
            s->reloadCurrent();
        });
    };
    m_bindings.add(hub.signalAddFile.signal().subscribe([later](const Item& item) {
        if (item) later([item](DocumentViewController& s) { s.executeAddFile(item); });
    }));
    m_bindings.add(hub.signalDelFile.signal().subscribe([later](const std::string& guid) {
        later([guid](DocumentViewController& s) { s.executeDelFile(guid); });
    }));
    m_bindings.add(hub.signalAddDir.signal().subscribe([later](const Item& item) {
        if (item) later([item](DocumentViewController& s) { s.executeAddDir(item); });
    }));
    m_bindings.add(hub.signalDelDir.signal().subscribe([later](const std::string& guid) {
        later([guid](DocumentViewController& s) { s.executeDelDir(guid); });
    }));
    m_bindings.add(hub.signalRename.signal().subscribe([later](const std::shared_ptr<insideFileOnRenameRep>& rep) {
        if (!rep) return;
        const insideFileOnRenameRep copy = *rep;
        later([copy](DocumentViewController& s) { s.executeRenameRep(copy); });
    }));
    m_bindings.add(hub.signalMoveFile.signal().subscribe([later](const std::shared_ptr<insideFileOnMoveFileRep>& rep) {
        if (!rep) return;
        const insideFileOnMoveFileRep copy = *rep;
        later([copy](DocumentViewController& s) { s.executeMoveFileRep(copy); });
    }));
    // A data-state change of any user closes the browser while the local user is not presenting.
    m_bindings.add(hub.signalUserDataState.signal()
                       .filter([](const std::shared_ptr<insideOnUserDataState>&) {
                           auto local = UsersService::shareInstance().localUser();
                           return !(local && local->isMainSpeaker());
                       })
                       .subscribe([weak](const std::shared_ptr<insideOnUserDataState>&) {
                           if (!weak.lock()) return;
                           URLRouter::globalRoutes().routeURL(kPopToMainRoute);
                       }));
    if (const auto room = MeetingRoomService::shareInstance())
        m_bindings.add(room->isLandscapeSignal().distinctUntilChanged().subscribe([weak](const bool&) {
            if (auto s = weak.lock()) s->showOrHideStatusBar();
        }));
}

void DocumentViewController::executeAddFile(const Item& item) {
    filelist.push_back(item);
    if (item->wFileType != 0) return;
    if (!isGuidText(item->guidFile)) {
        ZMLogWarn("an added folder without a GUID text was not made the upload folder");
        return;
    }
    if (auto op = DataAreaService::instance()->wbOperater()) op->setParentGuid(item->guidFile);
}

void DocumentViewController::executeDelFile(const std::string& guid) { delFile(guid); }

void DocumentViewController::delFile(const std::string& guid) {
    auto it = std::find_if(filelist.begin(), filelist.end(), [&](const Item& i) { return i->guidFile == guid; });
    if (it != filelist.end()) filelist.erase(it);
}

void DocumentViewController::executeAddDir(const Item& item) { filelist.push_back(item); }

void DocumentViewController::executeDelDir(const std::string& guid) {
    // The folder and everything under it; a folder already taken is not walked again, so
    // entries whose parents form a cycle end the walk.
    // One pass groups the entries by parent, so a deep tree costs no rescan of the list per level.
    std::unordered_map<std::string, std::vector<const std::string*>> children;
    for (const Item& item : filelist) children[item->guidParent].push_back(&item->guidFile);
    std::unordered_set<std::string> gone{guid};
    std::vector<std::string> pending{guid};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const auto under = children.find(folder);
        if (under == children.end()) continue;
        for (const std::string* child : under->second)
            if (gone.insert(*child).second) pending.push_back(*child);
    }
    filelist.erase(std::remove_if(filelist.begin(), filelist.end(),
                                  [&](const Item& i) { return gone.count(i->guidFile) != 0; }),
                   filelist.end());
    // The shown folder went, itself or with a folder above it: back to the nearest level left.
    while (!fileFolderArray.empty() && gone.count(fileFolderArray.back()->guidFile) != 0 && currentTableVC() != this) {
        const size_t levels = fileFolderArray.size();
        closeCurrentTableView();
        if (fileFolderArray.size() == levels) break;
    }
}

void DocumentViewController::executeRenameRep(const insideFileOnRenameRep& rep) {
    for (const Item& item : filelist)
        if (item->guidFile == rep.guidFile) item->strFileDisplayName = rep.wszFileDisaplayName;
    reloadCurrent();
    if (!fileFolderArray.empty() && fileFolderArray.back()->guidFile == rep.guidFile)
        if (UIViewController* current = currentTableVC()) current->setTitle(rep.wszFileDisaplayName);
}

void DocumentViewController::executeMoveFileRep(const insideFileOnMoveFileRep& rep) {
    for (const Item& item : filelist)
        if (item->guidFile == rep.guidFile) item->guidParent = rep.guidParent;
}
