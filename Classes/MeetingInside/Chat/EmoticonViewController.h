// The emoticon panel the chat screen shows in place of the keyboard: a horizontally paged grid
// of the package's entries, each page ending in the delete entry. A tap on a slot hands that
// slot's entry to the callback, whatever it is (an emoticon, the delete entry or a filler).
//
// Grid: 3 rows x 14 columns in landscape and on a tablet, 5 x 8 on a phone in portrait. At every
// layout pass the panel redoes its constraints on a notched phone (44 points free left and
// right in landscape, 20 at the bottom), loads the package paged for its own grid (so its pages
// always match the slots, whichever orientation the meeting screen reports) and reloads.
//
// EmoticonHorizontalFlowLayout places the slots page by page, row by row: a square slot of side
// kItemWidth (40) with a top inset (10) and a left inset (16) that shrink, and a slot that
// shrinks, when the grid is too small; the leftover space is spread between rows and columns.
// On a tablet in portrait the rows are spread with a top inset of 1.5 spacings. The changed
// insets and side persist into the next pass; one of them at 0 or below puts all three back.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Classes/MeetingInside/Chat/EmoticonPackage.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"

class EmoticonHorizontalFlowLayout : public zmplatform::UICollectionViewFlowLayout {
public:
    static constexpr zmplatform::CGFloat kDefaultTopInset = 10, kDefaultLeftInset = 16, kDefaultItemWidth = 40;

    int64_t row = 0, column = 0, total = 0;
    bool isLandscape = false;
    bool isPad = false;  // the device is a tablet (set with the grid size)
    zmplatform::CGFloat kTopInset = kDefaultTopInset, kLeftInset = kDefaultLeftInset, kItemWidth = kDefaultItemWidth;

    void resetLayout();
    zmplatform::CGFloat lineSpacing() const { return m_lineSpacing; }
    zmplatform::CGFloat itemSpacing() const { return m_itemSpacing; }
    const std::vector<zmplatform::UICollectionViewLayoutAttributes>& allAttributes() const { return m_all; }

    void prepareLayout() override;
    zmplatform::CGSize collectionViewContentSize() const override;
    std::optional<zmplatform::UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        zmplatform::NSIndexPath p) const override;
    std::vector<zmplatform::UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const zmplatform::CGRect& rect) const override {
        return m_all;
    }
    bool shouldInvalidateLayoutForBoundsChange(const zmplatform::CGRect&) const override { return true; }

private:
    zmplatform::CGSize gridSize() const;
    zmplatform::CGFloat m_lineSpacing = 0, m_itemSpacing = 0;
    std::vector<zmplatform::UICollectionViewLayoutAttributes> m_all;
};

class EmoticonCollectionCell : public zmplatform::UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "kEmoticonCollectionViewCell";
    explicit EmoticonCollectionCell(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    const EmoticonRef& emoticon() const { return m_emoticon; }
    void setEmoticon(EmoticonRef emoticon);
    zmplatform::UIButton* emoticonBtn() const { return m_button.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UIButton> m_button;
    EmoticonRef m_emoticon;
};

class EmoticonViewController : public zmplatform::UIViewController,
                               public zmplatform::UICollectionViewDataSource,
                               public zmplatform::UICollectionViewDelegate {
public:
    using Callback = std::function<void(const Emoticon&)>;

    // The panel with its view loaded (the grid and its constraints made).
    static std::shared_ptr<EmoticonViewController> initWithCallBack(Callback callback);
    explicit EmoticonViewController(Callback callback);

    bool isLandscape() const { return m_isLandscape; }
    // Lays the grid out anew for the orientation (the notched phone's side margins).
    void setIsLandscape(bool on);
    zmplatform::UICollectionView* emoticonView();
    const std::shared_ptr<EmoticonHorizontalFlowLayout>& flowLayout() const { return m_layout; }
    const std::shared_ptr<const EmoticonPackage>& package() const { return m_package; }
    const std::vector<zmplatform::NSLayoutConstraintRef>& hConstraint() const { return m_h; }
    const std::vector<zmplatform::NSLayoutConstraintRef>& vConstraint() const { return m_v; }
    void updateEmoticonViewLayout();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    long numberOfItemsInSection(zmplatform::UICollectionView& c, long section) override;
    zmplatform::UICollectionViewCellRef cellForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                               zmplatform::NSIndexPath indexPath) override;
    void didSelectItemAtIndexPath(zmplatform::UICollectionView& c, zmplatform::NSIndexPath indexPath) override;

private:
    Callback m_callback;
    bool m_isLandscape = false;
    std::shared_ptr<zmplatform::UICollectionView> m_grid;
    std::shared_ptr<EmoticonHorizontalFlowLayout> m_layout;
    std::shared_ptr<const EmoticonPackage> m_package;
    std::vector<zmplatform::NSLayoutConstraintRef> m_h, m_v;
    std::pair<double, double> m_padding{-1, -1};  // side and bottom margins of m_h and m_v
};
