// The lists of recorded meeting files: ZMFileFolderListController, the user's own recordings
// (scene "ZMFileFolderListVC" of the "FileFolder" storyboard builder), with a row at its top
// ("shareFileFolder") that opens ZMShareFileListController, the recordings other users shared
// with the user. Both page through a ZMRecordFileViewModel (kinds 0 and 1) with a pull-down
// header and a load-more footer, show each record in a ZMFileFolderCell, and offer on a row
// tap an action sheet: watch in the system browser ("sheetFileWatch"), share with other users
// through the share page ("sheetFileShare", own files only), "Cancel". On a pad the sheet is a
// popover at the centre of the screen.
//
// Paging: each appearance (the return from the share page included) and each pull-down load
// page 1; the footer loads the next page. After a load the table reloads; an empty list shows
// the empty-state view ("recordFileEmpty") as the table footer and hides the load-more footer.
// A load that finds the list complete ends the footer in its no-more-data state ("nomore");
// 3 seconds later the footer idles with an empty title and may load again.
//
// Watching opens "<rescPath>?zbToken=<access token>-<rescId>" in the system browser; a path
// that is not a web address (http or https) opens nothing. Sharing pushes
// ZMFileShareWebController; the receivers the page reports go to the share request, and when it
// is answered ("FileShareSuccess" for code 1; otherwise the server's message, or
// "NetworkFailedMsg" without one) the share page closes.
//
// The screens show no errors and install no joining: their bindViewModel is empty. Views carry
// their names as accessibility identifiers ("fileFolderTableView" / "tableView", "headerView",
// "shareFileFolderRow", "noDataView").
//
// Every callback holds the screen weakly. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"
#include "Classes/MeetingFront/ZMFileFolder/ZMRecordFileViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIAlertController.h"

class tagRecordFileInfoObj;
class tagRespondInfoObj;

// What both lists share; the kind of list, the actions and the empty view's height differ.
class ZMRecordFileListScreen : public ZMMeetingListViewController,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate {
public:
    static constexpr uint32_t kNoMoreResetMs = 3000;

    ~ZMRecordFileListScreen() override;

    std::shared_ptr<ZMRecordFileViewModel> viewModel() const { return viewModelAs<ZMRecordFileViewModel>(); }
    // The list's table.
    virtual zmplatform::UITableView* listTable() const = 0;
    // 0 own recordings, 1 shared with the user.
    virtual int64_t listKind() const = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Empty: these screens show no errors and join nothing.
    void bindViewModel() override {}

    virtual void setSubviews();
    void setRefreshStateTitle(zmplatform::UITableView& table);
    // Loads the page pageCount names; then brings the table and controls up to date.
    void load(bool reloadFirst = false);
    void loadFileListCompleted();
    void handleRefresh();
    void popSheetView(long row);
    void go2FileWatchWeb(const std::shared_ptr<tagRecordFileInfoObj>& record);
    zmplatform::UIViewRef noDataView();
    // The sheet last shown (null before the first).
    const std::shared_ptr<zmplatform::UIAlertController>& lastSheet() const { return m_sheet; }

    // The signed-in account's access token (the web bridge's unless a test sets one).
    static void setTokenSource(std::function<std::string()> source);
    static std::string accessToken();
    // The address a record is watched at; empty when its path is no web address.
    static std::string watchAddress(const tagRecordFileInfoObj& record, const std::string& token);

    // ---- table ----
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;

protected:
    // The sheet's actions between watch and cancel.
    virtual void addShareAction(zmplatform::UIAlertController& sheet, const std::shared_ptr<tagRecordFileInfoObj>& record) {}
    // The empty view's height for a view of height h.
    virtual double noDataHeight(double h) const { return h; }
    void setupTable(zmplatform::UITableView& table);
    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    std::shared_ptr<zmplatform::UIAlertController> m_sheet;
};

class ZMShareFileListController : public ZMRecordFileListScreen {
public:
    static constexpr const char* kClassName = "ZMShareFileListController";

    ZMShareFileListController() = default;

    zmplatform::UITableView* listTable() const override { return tableView.lock().get(); }
    int64_t listKind() const override { return ZMRecordFileViewModel::kSharedFiles; }
    void setSubviews() override;
    void viewDidLayoutSubviews() override;
    std::optional<double> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;

    std::weak_ptr<zmplatform::UITableView> tableView;
};

class ZMFileFolderListController : public ZMRecordFileListScreen {
public:
    static constexpr const char* kClassName = "ZMFileFolderListController";
    static constexpr const char* kStoryboardName = "FileFolder";
    static constexpr const char* kIdentifier = "ZMFileFolderListVC";
    static constexpr double kHeaderHeight = 50;

    // Registers the classes and the "ZMFileFolderListVC" scene (and the view model's class for
    // the router: "/push/FileFolder/ZMFileFolderListVC/ZMRecordFileViewModel").
    static void registerClasses();

    // The share request; a test puts its own (an empty one sends through the web bridge).
    using ShareRequest = std::function<void(int32_t userId, const std::vector<int64_t>& rescIds,
                                            const std::vector<int64_t>& userIds,
                                            std::function<void(std::shared_ptr<tagRespondInfoObj>)> back)>;
    static void setShareRequest(ShareRequest request);

    ZMFileFolderListController() = default;

    zmplatform::UITableView* listTable() const override { return fileFolderTableView.lock().get(); }
    int64_t listKind() const override { return ZMRecordFileViewModel::kOwnFiles; }
    void setSubviews() override;
    void viewDidLayoutSubviews() override;
    std::optional<double> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;

    void go2FileShareVC(const std::shared_ptr<tagRecordFileInfoObj>& record);
    void go2ShareFileListVC();
    void addTapGesture(const std::shared_ptr<zmplatform::UIView>& view, const std::string& method);

    std::weak_ptr<zmplatform::UIView> headerView;
    std::weak_ptr<zmplatform::UITableView> fileFolderTableView;

protected:
    void addShareAction(zmplatform::UIAlertController& sheet, const std::shared_ptr<tagRecordFileInfoObj>& record) override;
    double noDataHeight(double h) const override { return h - 50; }
};
