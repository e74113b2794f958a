// Pop-up sheets: a small menu of icon buttons under a header line. Each button names an action
// of another controller, the acting controller; a tap closes the sheet and then runs that
// action. On a phone the sheet is a white card (the header and one row of buttons) with a
// separate "Cancel" card below; on a pad it is a panel over a background image with an arrow.
//
// The content comes as a dictionary: "headerTitle" (text) and "dataSource" (an array of item
// dictionaries: "imgName", "title", "isSelected", "selector", "isCanStop"). Missing keys and
// values of the wrong type read as the defaults: no header, no buttons, no icon, no text, not
// selected, no action, enabled. Entries of "dataSource" that are not dictionaries are skipped.
//
// An acting controller derives from PopSheetActing: its SelectorTable maps the names the items
// give under "selector" to its actions. A button whose name the table lacks (or an acting
// controller that is gone) does nothing and the sheet stays; a disabled-look button still acts
// (the acting controller decides what that means).
//
// Main-thread-only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/SelectorTable.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

// A controller the buttons of a sheet act on.
class PopSheetActing {
public:
    virtual ~PopSheetActing() = default;
    virtual const zmplatform::SelectorTable<PopSheetActing>& popSheetActions() const = 0;
};

class PopSheetItemModel {
public:
    PopSheetItemModel() = default;
    // initWithDictionary.
    explicit PopSheetItemModel(const zmplatform::Value& dictionary);

    std::string imgName;
    std::string title;
    bool isSelected = false;
    bool isCanStop = true;
    // The action's name in the acting controller's SelectorTable; empty: none.
    std::string selector;

    // imgName, through "%@_disable", "%@_focus" or "%@_focus_disable" by the two flags.
    std::string imageName() const;
};
using PopSheetItemModelRef = std::shared_ptr<const PopSheetItemModel>;

class PopoverSheetModel {
public:
    PopoverSheetModel() = default;
    // initWithDictionary.
    explicit PopoverSheetModel(const zmplatform::Value& dictionary);

    std::string headerTitle;
    std::vector<PopSheetItemModelRef> dataSource;
};
using PopoverSheetModelRef = std::shared_ptr<const PopoverSheetModel>;

// One button: a 42 x 42 icon over its title.
class PopSheetViewItem : public zmplatform::UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;
    // Made on first use.
    zmplatform::UIImageView* imgView();
    zmplatform::UILabel* titleLabel();
    void layoutUIWithModel(const PopSheetItemModel& model);
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UIImageView> m_imgView;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
};

// The row of buttons, spread evenly with equal gaps at both ends in a horizontal collection
// (rebuilt at every layoutWithDataSource). More buttons than the width holds sit side by side
// from the left edge, and the row scrolls.
class PopSheetRowCell : public zmplatform::UITableViewCell,
                        public zmplatform::UICollectionViewDataSource,
                        public zmplatform::UICollectionViewDelegate {
public:
    static constexpr zmplatform::CGFloat kItemWidth = 64;
    static constexpr zmplatform::CGFloat kItemHeight = 65;
    static constexpr zmplatform::CGFloat kPadWidth = 358;

    using UITableViewCell::UITableViewCell;

    void setActionVC(const std::shared_ptr<zmplatform::UIViewController>& vc) { m_actionVC = vc; }
    void setSuperVC(const std::shared_ptr<zmplatform::UIViewController>& vc) { m_superVC = vc; }
    void layoutWithDataSource(const std::vector<PopSheetItemModelRef>& dataSource);

    zmplatform::UICollectionView* collectionView() const { return m_collectionView.get(); }
    // The width the buttons share: 358 on a pad; on a phone the main screen's width less 20,
    // its height less 20 while the meeting screen is in landscape.
    static zmplatform::CGFloat availableWidth();
    // Whether the meeting screen is in landscape: the meeting room service installs this query
    // (the service's library builds on this one). Without a query, or while it answers no, the
    // sheet is laid out for portrait. The query runs on the main thread.
    using LandscapeQuery = bool (*)();
    static void setLandscapeQuery(LandscapeQuery query);

    long numberOfItemsInSection(zmplatform::UICollectionView& c, long section) override;
    zmplatform::UICollectionViewCellRef cellForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                               zmplatform::NSIndexPath indexPath) override;
    void didSelectItemAtIndexPath(zmplatform::UICollectionView& c, zmplatform::NSIndexPath indexPath) override;

private:
    std::vector<PopSheetItemModelRef> m_dataSource;
    std::shared_ptr<zmplatform::UICollectionView> m_collectionView;
    bool m_bIsCurrentLanguageNotZh = false;
    std::weak_ptr<zmplatform::UIViewController> m_actionVC;
    std::weak_ptr<zmplatform::UIViewController> m_superVC;
};

// The phone's "Cancel" row.
class PopSheetCancelCell : public zmplatform::UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;
    zmplatform::UILabel* cancelLabel();
    void setText(const std::string& text);
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_cancelLabel;
};

class PopSheetViewController : public zmplatform::UIViewController,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate {
public:
    // The name of the view description.
    static constexpr const char* kViewName = "PopSheetViewController";
    // Registers the view description (the background image view and the two tables).
    static void registerViewBuilder();

    PopSheetViewController() = default;

    const PopoverSheetModelRef& model() const { return m_model; }
    void setModel(PopoverSheetModelRef model) { m_model = std::move(model); }
    void setActionVC(const std::shared_ptr<zmplatform::UIViewController>& vc) { m_actionVC = vc; }
    std::shared_ptr<zmplatform::UIViewController> actionVC() const { return m_actionVC.lock(); }
    // Stores the model and reloads the table that shows.
    void reloadTableViewWithModel(PopoverSheetModelRef model);
    // Pad only: 0 the arrow on the left ("popSheetBK_iPad_Left"), else "popSheetBK_iPad".
    void setIpadPopoverDirectionType(long type);

    zmplatform::UILabel* titleLabel() const { return m_titleLabel.get(); }
    zmplatform::UIImageView* popoverBK() const;
    zmplatform::UITableView* tableView_iPhone() const;
    zmplatform::UITableView* tableView_iPad() const;
    // The table of the device's idiom.
    zmplatform::UITableView* currentTableView() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override { return 1; }
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    bool isPad() const;

    PopoverSheetModelRef m_model;
    std::weak_ptr<zmplatform::UIViewController> m_actionVC;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::weak_ptr<zmplatform::UIImageView> m_popoverBK;
    std::weak_ptr<zmplatform::UITableView> m_tableView_iPhone;
    std::weak_ptr<zmplatform::UITableView> m_tableView_iPad;
};
