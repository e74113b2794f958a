// The entering-meeting overlay: one process-wide dimmed full-screen view with a panel, a
// spinner, a line of progress text (contentMessage) and a cancel button (cancelBtn). It backs
// the kit's ZMAppHUD::showEnterInfomation and stopEnterInfo (installOverlay puts it there).
//
// Show and hide may be called from any thread; both run on the main queue, in the order they
// were called. A show while the overlay is up (spinning and in a view) only changes the text;
// a new show after a hide enables the cancel button again, a text update does not. The cancel
// button sends one null (a Unit) on onCancelSubject and hides the overlay. The rest is main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/Base/ZMAppHUD.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/ValueControls.h"

class MeetingRoomLoadingView : public zmplatform::UIView {
public:
    // The single overlay, made on first use.
    static std::shared_ptr<MeetingRoomLoadingView> instance();
    // Makes it the kit's entering-meeting overlay.
    static void installOverlay();

    explicit MeetingRoomLoadingView(const zmplatform::CGRect& frame);

    void startLoadingwithContent(const std::string& content, zmplatform::UIView* inview);
    void stopLoading();
    bool isLoading() const;
    void disableCancelBtn();
    void cancelBtnClicked(zmplatform::UIButton& button);
    zmplatform::rx::Subject<zmplatform::rx::Unit>& onCancelSubject();

    zmplatform::UIView* alertView() const { return m_panel.get(); }
    zmplatform::UIActivityIndicatorView* activity() const { return m_activity.get(); }
    zmplatform::UIButton* cancelBtn() const { return m_cancel.get(); }
    zmplatform::UILabel* contentMessage() const { return m_message.get(); }

    void layoutSubviews() override;

private:
    void SetUp();

    std::shared_ptr<zmplatform::UIView> m_panel;
    std::shared_ptr<zmplatform::UIActivityIndicatorView> m_activity;
    std::shared_ptr<zmplatform::UIButton> m_cancel;
    std::shared_ptr<zmplatform::UILabel> m_message;
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_onCancel;
};
