// The full-screen view of a contact call outside a meeting, laid on the main window above
// everything: the caller's calling screen (picture, name line, for several invitees their
// list, the waiting tip, the hang-up button) and the callee's incoming-call screen (picture,
// the inviter's name, the invitation tip, refuse and answer). Every tap goes to the call view
// model's commands; showing the view starts its ring, vibration and countdown.
//
// The contents follow the view model's call type and counterpart count as read when the view
// is made; the name line follows callName as it changes. Accessibility identifiers:
// "contactCallView", "contactCallHeaderImagview", "contactCallObjLabel",
// "manyPeoplesCalledNameLabel", "contactCallTipLabel", "contactCallCancelButton",
// "contactCallRejectButton", "contactCallAcceptButton".
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

class ZMContactCallViewModel;

// A button with its title under a square image as wide as the button.
class ZMContactCallCustumButton : public zmplatform::UIButton {
public:
    explicit ZMContactCallCustumButton(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    int64_t imageTitleSpace() const { return m_imageTitleSpace; }
    void setImageTitleSpace(int64_t space) { m_imageTitleSpace = space; }
    void layoutSubviews() override;

private:
    void setupUI();
    int64_t m_imageTitleSpace = 0;
};

class ZMContactCallView : public zmplatform::UIView {
public:
    static constexpr zmplatform::CGFloat kPictureTop = 150;
    static constexpr zmplatform::CGFloat kPictureSize = 68;
    static constexpr zmplatform::CGFloat kSideInset = 60;
    static constexpr zmplatform::CGFloat kButtonWidth = 80;
    static constexpr zmplatform::CGFloat kButtonHeight = 110;
    static constexpr zmplatform::CGFloat kButtonBottom = 40;

    // Makes the view over the main screen's bounds, puts it on the main window in front and
    // returns it (null without a window).
    static std::shared_ptr<ZMContactCallView> showContactCallViewWithViewModel(
        const std::shared_ptr<ZMContactCallViewModel>& viewModel);

    ZMContactCallView(const zmplatform::CGRect& frame, std::shared_ptr<ZMContactCallViewModel> viewModel);
    ~ZMContactCallView() override;

    const std::shared_ptr<ZMContactCallViewModel>& viewModel() const { return m_viewModel; }
    zmplatform::UIImageView* contactCallHeaderImagview() const { return m_header.get(); }
    zmplatform::UILabel* contactCallObjLabel() const { return m_name.get(); }
    // Null unless the call is outgoing to several users.
    zmplatform::UILabel* manyPeoplesCalledNameLabel() const { return m_many.get(); }
    zmplatform::UILabel* contactCallTipLabel() const { return m_tip.get(); }
    ZMContactCallCustumButton* cancleButton() const { return m_cancel.get(); }
    ZMContactCallCustumButton* rejectButton() const { return m_reject.get(); }
    ZMContactCallCustumButton* acceptButton() const { return m_accept.get(); }

    void layoutSubviews() override;

private:
    void setupSubviews();
    void bindViewModel();
    bool OutgoingToSeveral() const;

    std::shared_ptr<ZMContactCallViewModel> m_viewModel;
    std::shared_ptr<zmplatform::UIImageView> m_header;
    std::shared_ptr<zmplatform::UILabel> m_name, m_many, m_tip;
    std::shared_ptr<ZMContactCallCustumButton> m_cancel, m_reject, m_accept;
    zmplatform::rx::CompositeDisposable m_bindings;
    bool m_built = false;
};
