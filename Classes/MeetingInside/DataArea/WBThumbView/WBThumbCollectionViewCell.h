// One card of the thumbnail screen: a top strip with the block's name and a delete button
// ("thumbDeleteBtn"), and a body that shows either a stored picture of the block (a vote's
// thumbnail, the local screen share's background) or the live block view moved into it. The
// card has rounded corners (8) and a soft shadow; the local screen share's card also shows the
// "meetingInsideShareScreening" caption ("thumbShareScreenTip") over a black body.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/quartz/Image.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

class WBThumbCollectionViewCell : public zmplatform::UICollectionViewCell {
public:
    static constexpr double kTitleHeight = 24;
    static constexpr double kCornerRadius = 8;

    explicit WBThumbCollectionViewCell(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    zmplatform::UIView* titleView() const { return m_titleView.get(); }
    zmplatform::UILabel* nameLabel() const { return m_nameLabel.get(); }
    zmplatform::UIButton* deleteBtn() const { return m_deleteBtn.get(); }
    zmplatform::UIView* blockSuperView() const { return m_blockSuperView.get(); }
    zmplatform::UIImageView* thumbnailImageView() const { return m_thumbnailImageView.get(); }
    zmplatform::UILabel* shareScreenTipLabel() const { return m_shareScreenTipLabel.get(); }

    const zmplatform::UIImageRef& thumbnailImage() const { return m_thumbnailImage; }
    void setThumbnailImage(zmplatform::UIImageRef image);
    bool isShareScreen() const { return m_isShareScreen; }
    void setIsShareScreen(bool on);
    // What a tap on the delete button does until the cell is reused.
    void setDeleteAction(std::function<void()> action) { m_deleteAction = std::move(action); }

    // The part (x, y, w, h) of image scaled by the larger of image width / vw and image height /
    // vh, cut to the bitmap; null when nothing remains.
    static zmplatform::UIImageRef cropImage(const zmplatform::UIImageRef& image, const zmplatform::CGRect& rect,
                                            double viewWidth, double viewHeight);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void setUp();

    std::shared_ptr<zmplatform::UIView> m_titleView;
    std::shared_ptr<zmplatform::UILabel> m_nameLabel;
    std::shared_ptr<zmplatform::UIButton> m_deleteBtn;
    std::shared_ptr<zmplatform::UIView> m_blockSuperView;
    std::shared_ptr<zmplatform::UIImageView> m_thumbnailImageView;
    std::shared_ptr<zmplatform::UILabel> m_shareScreenTipLabel;
    zmplatform::UIImageRef m_thumbnailImage;
    bool m_isShareScreen = false;
    bool m_setUp = false;
    std::function<void()> m_deleteAction;
};
