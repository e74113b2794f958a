// The layout chooser: a full-window overlay (from the nib "ZMMoreSwitchLayoutView") with three
// mode tiles (video, data tile, four-way split), a close mark and a confirm button. It opens on
// the tile of the room service's local layout (0 → video, 2 → data tile, 1 → four-way; any
// other value → video). Confirming writes the tile's layout (0, 2 or 1) into the local layout
// model and hands the split value (1001, 3 or 4) to the room service, which leaves full
// screen and broadcasts the layout when the local user may; the close mark, a touch outside
// the controls and confirming remove the overlay, only confirming writes anything.
//
// ZMMoreSwitchLayoutCCell: a tile (from the nib "ZMMoreSwitchLayoutCCell") with the mode's
// image, title and selection mark.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

struct ZMLayoutMode {
    std::string title;      // a text key
    std::string imageName;
};

class ZMMoreSwitchLayoutCCell : public zmplatform::UICollectionViewCell {
public:
    static constexpr const char* kNibName = "ZMMoreSwitchLayoutCCell";
    static constexpr const char* kReuseIdentifier = "ZMMoreSwitchLayoutCCell";
    static void registerNib();

    explicit ZMMoreSwitchLayoutCCell(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    void awakeFromNib();

    std::weak_ptr<zmplatform::UIImageView> layoutTypeImageview, selectedImageview;
    std::weak_ptr<zmplatform::UILabel> titleLabel;

    const ZMLayoutMode& dataDict() const { return m_mode; }
    void setDataDict(const ZMLayoutMode& mode);
    void setIsSelected(bool on);
    bool isSelectedTile() const { return m_selectedTile; }

    void layoutSubviews() override;

private:
    ZMLayoutMode m_mode;
    bool m_selectedTile = false;
    std::shared_ptr<zmplatform::UIImageView> m_image, m_mark;
    std::shared_ptr<zmplatform::UILabel> m_title;
};

class ZMMoreSwitchLayoutView : public zmplatform::UIView,
                               public zmplatform::UICollectionViewDataSource,
                               public zmplatform::UICollectionViewDelegate {
public:
    static constexpr const char* kNibName = "ZMMoreSwitchLayoutView";

    static void registerNib();
    // Loads the nib, adds the overlay to the key window with its four edges pinned; null
    // without a key window.
    static std::shared_ptr<ZMMoreSwitchLayoutView> showMoreSwitchLayoutView();

    ZMMoreSwitchLayoutView();
    // After the nib is loaded: the modes, the highlighted tile, the set-up.
    void awakeFromNib();

    std::weak_ptr<zmplatform::UILabel> titleLabel;
    std::weak_ptr<zmplatform::UIImageView> closeSwitchLayout;
    std::weak_ptr<zmplatform::UIButton> sureButton;
    std::weak_ptr<zmplatform::UICollectionView> switchLayoutCView;

    const std::vector<ZMLayoutMode>& sourceArr() const { return m_sourceArr; }
    int64_t selectIndex() const { return m_selectIndex; }

    void onSureBtnClicked();
    void onCloseSwitchLayoutClicked() { dismissMoreSwitchLayoutView(); }
    void dismissMoreSwitchLayoutView() { removeFromSuperview(); }
    void touchesBegan(const zmplatform::UITouchSet& touches, const zmplatform::UIEvent& event) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(zmplatform::UICollectionView&, long) override { return static_cast<long>(m_sourceArr.size()); }
    zmplatform::UICollectionViewCellRef cellForItemAtIndexPath(zmplatform::UICollectionView& c, zmplatform::NSIndexPath p) override;
    void didSelectItemAtIndexPath(zmplatform::UICollectionView& c, zmplatform::NSIndexPath p) override;
    std::optional<zmplatform::CGSize> sizeForItemAtIndexPath(zmplatform::UICollectionView&, zmplatform::NSIndexPath) override {
        return zmplatform::CGSize{120, 165};
    }

private:
    std::vector<ZMLayoutMode> m_sourceArr;
    int64_t m_selectIndex = 0;
    std::shared_ptr<zmplatform::UIView> m_card;
    std::shared_ptr<zmplatform::UILabel> m_title;
    std::shared_ptr<zmplatform::UIImageView> m_close;
    std::shared_ptr<zmplatform::UIButton> m_sure;
    std::shared_ptr<zmplatform::UICollectionView> m_collection;
};
