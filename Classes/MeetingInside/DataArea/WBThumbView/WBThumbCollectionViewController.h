// The thumbnail screen of the data area: every open data block as a card in a two-column grid
// ("thumbCollectionView"), each card "thumbCard<dataType>_<dataID>". Picking a card makes its
// block the room's active block (a whiteboard is also activated in the whiteboard component
// when the local user is the presenter) and closes the screen; a card's delete button closes
// its block (destory NO), shown by ownership and the close permissions 78-80 (always for votes
// and for the owner; for a non-presenter never on the own screen-share card). The active card
// has a 2-point blue border, the others a clear one. "SwitchEmpty" shows when nothing is open.
//
// The screen keeps the data area's block list as handed over and follows the data area
// service's list afterwards (a change reloads the grid), so a block closed meanwhile leaves
// the grid. While it is open the service's isThumbing is YES.
//
// It closes itself (exitWBThumbView, also the "done" button "thumbExitBtn") when, after it
// opened, the main layout changes, the active block becomes none, a data-state event of the
// local user arrives, or a full-screen video with a non-zero id is set.
//
// Geometry: title bar 42 in landscape, else 88 on a notched phone, else 64; insets 15/20 and
// 68 (landscape) or 15 at the sides; line spacing 20; item spacing 66 (landscape) or 25; item
// width half of what remains, height 1.1 times the width.
//
// Main thread only; its subscriptions hold it weakly and end with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/reactive/Disposable.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"

class DataBlockView;
class EmptyTipView;

class WBThumbCollectionViewController : public zmplatform::UIViewController,
                                        public zmplatform::UICollectionViewDataSource,
                                        public zmplatform::UICollectionViewDelegate {
public:
    using Blocks = std::vector<std::shared_ptr<DataBlockView>>;
    static constexpr const char* kReuseIdentifier = "thumbCollectionViewCell";

    static std::shared_ptr<WBThumbCollectionViewController> initWithDataBlockViewArray(const Blocks& blocks);
    WBThumbCollectionViewController();
    ~WBThumbCollectionViewController() override;

    const Blocks& dataBlockViewArray() const { return m_blocks; }
    zmplatform::UIButton* exitBtn() const { return m_exitBtn.get(); }
    zmplatform::UILabel* titleLabel() const { return m_titleLabel.get(); }
    zmplatform::UICollectionView* thumbCollectionView() const { return m_collectionView.get(); }
    double titleViewHeight() const;
    EmptyTipView* emptyTipView() const { return m_emptyTipView.get(); }

    void exitWBThumbView();
    DataBlockView* findDataBlock(uint64_t dataID) const;
    bool deleteButtonIsHidden(const DataBlockView& block) const;

    // Grid.
    long numberOfItemsInSection(zmplatform::UICollectionView& c, long section) override;
    zmplatform::UICollectionViewCellRef cellForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                               zmplatform::NSIndexPath indexPath) override;
    void didSelectItemAtIndexPath(zmplatform::UICollectionView& c, zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGSize> sizeForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                             zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::UIEdgeInsets> insetForSectionAtIndex(zmplatform::UICollectionView& c, long section) override;

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    std::shared_ptr<WBThumbCollectionViewController> self();
    void bindHandles();
    void updateTitleHeight();
    void updateEmptyTip();
    void reload();

    Blocks m_blocks;
    bool m_exiting = false;  // picked or closing: cards no longer take block views
    bool m_exited = false;
    std::shared_ptr<zmplatform::UIView> m_titleBar;
    std::shared_ptr<zmplatform::UIButton> m_exitBtn;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UICollectionViewFlowLayout> m_layout;
    std::shared_ptr<zmplatform::UICollectionView> m_collectionView;
    zmplatform::NSLayoutConstraintRef m_titleViewHeight;
    std::shared_ptr<EmptyTipView> m_emptyTipView;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
