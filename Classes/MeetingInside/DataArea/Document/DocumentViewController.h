// The document browser: the room's files as the file server's folder tree, one table screen per
// level on the meeting's navigation stack. DocumentViewController is the root level and the data
// source and delegate of every level; each folder entered is one more DocumentTableViewController
// pushed above it.
//
// The room file list (filelist) is read once, at creation; afterwards only the room's file events
// change it: they are taken over to the main queue asynchronously (so applied in the order sent)
// and each ends by reloading the shown level. The folder path (fileFolderArray) holds every root
// entry (type 4) first, then one folder per pushed level; the folder shown is its last element,
// and the shown list is rebuilt from filelist at every row count.
//
// Choosing a document closes the browser (the route "/popTo/MainViewModel"), switches the meeting
// to the data layout and, with the whiteboard share permission and the layout right, opens it in
// the data area. The browser also closes on its back button and on any user's data-state change
// while the local user is not the presenter.
//
// Deleting a folder removes its entry and everything under it from filelist (a walk that stops at
// entries already seen, so a cycle of parents ends). An added folder becomes the whiteboard
// operator's upload folder when its identifier is a GUID text of eleven hexadecimal fields.
//
// Views for tests: the tables "documentTableView" (one per level), rows by display name, the back
// buttons "documentBackButton".
//
// Main thread only; the file events may be sent from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/MeetingInsideRecords.h"
#include "Classes/records/InMeetingRecords.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

class DocumentViewController;

// One folder level of the browser; its table's data source and delegate are the browser.
class DocumentTableViewController : public zmplatform::UIViewController {
public:
    // target is not retained; action is sent to it when the level's back button is tapped.
    DocumentTableViewController(std::weak_ptr<zmplatform::Object> callbackTarget, std::function<void()> callbackSelector);

    zmplatform::UITableView* tableView();
    void onBackButtonTap();
    void showOrHideStatusBar();
    bool prefersStatusBarHidden() const override { return isHideStatusBar; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    bool isHideStatusBar = false;

private:
    std::weak_ptr<zmplatform::Object> m_callbackTarget;
    std::function<void()> m_callbackSelector;
    std::shared_ptr<zmplatform::UITableView> m_table;
};

class DocumentViewController : public zmplatform::UIViewController,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate {
public:
    using Item = std::shared_ptr<FileListItemObj>;
    static constexpr const char* kCellIdentifier = "cell";
    static constexpr const char* kPopToMainRoute = "/popTo/MainViewModel";

    // Reads the room file list; make it with make<DocumentViewController>().
    DocumentViewController();
    ~DocumentViewController() override;

    std::vector<Item> filelist;
    std::vector<Item> fileFolderArray;
    std::vector<Item> currentFolderFileList;
    bool isHideStatusBar = false;
    // The level now on screen: the browser itself at the root, else the top folder level.
    zmplatform::UIViewController* currentTableVC() const;

    zmplatform::UITableView* tableView();
    void getRoomFileList();
    void getCurrentFolderFileList();
    void documentTableVCPop();
    void closeCurrentTableView();
    void onBackButtonTapped();
    void popAllDocumentVC();
    void bindHandles();

    void executeAddFile(const Item& item);
    void executeDelFile(const std::string& guid);
    void delFile(const std::string& guid);
    void executeAddDir(const Item& item);
    void executeDelDir(const std::string& guid);
    void executeRenameRep(const insideFileOnRenameRep& rep);
    void executeMoveFileRep(const insideFileOnMoveFileRep& rep);

    void showOrHideStatusBar();
    bool prefersStatusBarHidden() const override { return isHideStatusBar; }

    // Whether text is a GUID text of eleven comma-separated hexadecimal fields.
    static bool isGuidText(const std::string& text);

    // ---- UIKit ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    void willDisplayCell(zmplatform::UITableView& t, zmplatform::UITableViewCell& cell, zmplatform::NSIndexPath indexPath) override;

private:
    std::shared_ptr<DocumentViewController> self();
    void reloadCurrent();
    void setCurrentTableVC(zmplatform::UIViewController* vc);
    void openDocument(const Item& item);
    void openFolder(const Item& item);

    std::shared_ptr<zmplatform::UITableView> m_table;
    std::weak_ptr<zmplatform::UIViewController> m_currentTableVC;
    zmplatform::rx::CompositeDisposable m_bindings;
};
