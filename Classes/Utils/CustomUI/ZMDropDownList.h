// A drop-down list under an anchor view (a text field): rows of texts 36 points high, each with
// a delete button; at most 180 points show, more rows scroll. A tap on a row reports its index
// and closes the list; a delete button removes its row, reports the index and shrinks the list,
// closing it when the last row has gone. Opens with a spring from a 1-point strip 8 points
// lower and closes by fading while it collapses to height 0, then leaves its superview.
//
// The table holds the list only as its data source and delegate (weakly): the caller keeps the
// list returned by addDropDownListTo while it shows. A closed list does not open again.
//
// Main-thread-only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/TableView.h"

class ZMDropDownListCell : public zmplatform::UITableViewCell {
public:
    using DeleteHandle = std::function<void(long index)>;
    static constexpr const char* kReuseIdentifier = "DropDownListCellIdentifier";

    ZMDropDownListCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);

    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    zmplatform::UIButton* deleteBtn() const { return m_deleteBtn.get(); }
    void setDeleteHandle(DeleteHandle handle) { m_deleteHandle = std::move(handle); }
    // The delete button's action: the handle with the button's tag (the row).
    void didClickDeleteBtn(zmplatform::UIButton& button);

    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_titleLab;
    std::shared_ptr<zmplatform::UIButton> m_deleteBtn;
    DeleteHandle m_deleteHandle;
};

class ZMDropDownList : public zmplatform::UITableViewDataSource,
                       public zmplatform::UITableViewDelegate,
                       public std::enable_shared_from_this<ZMDropDownList> {
public:
    using Handle = std::function<void(long index)>;
    static constexpr zmplatform::CGFloat kRowHeight = 36;
    static constexpr zmplatform::CGFloat kMaxHeight = 180;
    static constexpr const char* kShowAnimationKey = "showScaleAnimation";
    static constexpr const char* kDismissOpacityKey = "dismissOpacityAnimation";
    static constexpr const char* kDismissFrameKey = "dismissCaleAnimation";
    // How long the springs take to settle.
    static constexpr double kShowDuration = 0.35;
    static constexpr double kResizeDuration = 0.35;
    static constexpr double kDismissDuration = 0.25;

    // The list in the anchor's superview, directly under the anchor and as wide, already
    // opening. An anchor without a superview gets a list that never shows (a console line).
    static std::shared_ptr<ZMDropDownList> addDropDownListTo(zmplatform::UIView* anchor, const std::vector<std::string>& titles,
                                                             Handle selectHandle, Handle deleteHandle);

    // Opens the list (addDropDownListTo does); nothing once it has been dismissed.
    void show();
    // Closes the list; nothing when it does not show.
    void dismiss();
    // Reloads the rows and springs the height to fit them; nothing when it does not show.
    void refreshBounds();

    bool isShow() const { return m_isShow; }
    const std::vector<std::string>& titles() const { return m_titles; }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UIView* parentView() const { return m_parentView.get(); }
    // min(36 x rows, 180).
    static zmplatform::CGFloat heightForCount(size_t count);

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    void deleteRow(long index);

    zmplatform::UIViewRef m_parentView;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::vector<std::string> m_titles;
    Handle m_selectHandle;
    Handle m_deleteHandle;
    bool m_isShow = false;
    // Set by the first dismiss: the table is on its way out and show does nothing more.
    bool m_closed = false;
    // Moves on with every animation started, so that the completion of one that another
    // replaced does nothing.
    uint64_t m_animation = 0;
};
