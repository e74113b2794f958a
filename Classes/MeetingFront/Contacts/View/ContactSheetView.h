// The contact options sheet: a card sliding up from the bottom of the key window over a dimmed
// screen, with a title (at most two lines) beside a 9 x 9 status icon, a horizontal strip of
// options (icon and text) and a Cancel button below. The sheet knows nothing of contacts: the
// caller hands it a title, an icon (or none), the options and a delegate, and a chosen option's
// flag goes back to the delegate (once) before the sheet closes. Cancel, and a tap anywhere off
// the strip (the dimmed area or the card), close it without a word to the delegate.
//
// Strip width: 115 x n - 50 for n options up to three (65, 180, 295), 295 for more, the rest
// reached by paging the strip sideways.
//
// The callers' flags: 0 add to favourites, 1 remove from favourites, 2 call, 3 view the group;
// the sheet hands back whatever flag an option carries.
//
// A sheet lives on the key window from showWithTitle until its closing slide ends; nothing else
// holds it. The delegate is held weakly.
//
// Views for tests: the sheet "contactSheetView", "contactSheetTitle", "contactSheetIcon", the
// strip "contactSheetOptions", each option "contactSheetOption_<flag>", "contactSheetCancel".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

class ContactSheetModel {
public:
    ContactSheetModel() = default;
    ContactSheetModel(std::string title, std::string imgName, int64_t flag)
        : title(std::move(title)), flag(flag), imgName(std::move(imgName)) {}
    std::string title;
    int64_t flag = 0;
    std::string imgName;
};

class ContactSheetViewDelegate {
public:
    virtual ~ContactSheetViewDelegate() = default;
    virtual void didSelectItemWithType(int64_t flag) = 0;
};

class ContactSheetCell : public zmplatform::UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ContactSheetCell";
    explicit ContactSheetCell(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    void setModel(const ContactSheetModel& model);
    const ContactSheetModel& model() const { return m_model; }
    zmplatform::UIImageView* imgView() const { return m_imgView.get(); }
    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    void layoutSubviews() override;

private:
    ContactSheetModel m_model;
    std::shared_ptr<zmplatform::UIImageView> m_imgView;
    std::shared_ptr<zmplatform::UILabel> m_titleLab;
};

class ContactSheetView : public zmplatform::UIView,
                         public zmplatform::UICollectionViewDataSource,
                         public zmplatform::UICollectionViewDelegate,
                         public zmplatform::UIGestureRecognizerDelegate {
public:
    static constexpr zmplatform::CGFloat kSheetHeight = 238;

    // Nothing when options is empty. Otherwise a new sheet on the key window, shown; returned
    // for the caller's tests (the window holds it).
    static std::shared_ptr<ContactSheetView> showWithTitle(const std::string& title, zmplatform::UIImageRef icon,
                                                           std::vector<ContactSheetModel> options,
                                                           const std::shared_ptr<ContactSheetViewDelegate>& delegate);

    ContactSheetView();
    void show();
    void dismiss();

    const std::vector<ContactSheetModel>& options() const { return m_options; }
    void setOptions(std::vector<ContactSheetModel> options) { m_options = std::move(options); }
    std::shared_ptr<ContactSheetViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ContactSheetViewDelegate>& d) { m_delegate = d; }
    zmplatform::UIView* sheetView() const { return m_sheetView.get(); }
    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    zmplatform::UIImageView* icon() const { return m_icon.get(); }
    zmplatform::UICollectionView* collectionView() const { return m_collectionView.get(); }
    zmplatform::UIButton* cancelBtn() const { return m_cancelBtn.get(); }
    // The strip's width as show set it.
    zmplatform::CGFloat stripWidth() const { return m_stripWidth; }

    long numberOfItemsInSection(zmplatform::UICollectionView& c, long section) override;
    zmplatform::UICollectionViewCellRef cellForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                               zmplatform::NSIndexPath indexPath) override;
    void didSelectItemAtIndexPath(zmplatform::UICollectionView& c, zmplatform::NSIndexPath indexPath) override;
    bool shouldReceiveTouch(zmplatform::UIGestureRecognizer& g, const zmplatform::UITouch& touch) override;
    void layoutSubviews() override;

private:
    void setupUI();

    std::vector<ContactSheetModel> m_options;
    std::weak_ptr<ContactSheetViewDelegate> m_delegate;
    std::shared_ptr<zmplatform::UIView> m_sheetView, m_card;
    std::shared_ptr<zmplatform::UILabel> m_titleLab;
    std::shared_ptr<zmplatform::UIImageView> m_icon;
    std::shared_ptr<zmplatform::UICollectionView> m_collectionView;
    std::shared_ptr<zmplatform::UIButton> m_cancelBtn;
    zmplatform::CGFloat m_stripWidth = 0;
    bool m_closing = false;
};
