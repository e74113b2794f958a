// One video tile on screen: the participant's name in a bar at the top-left corner (`topView`
// holding `userNameLabel`), a loading indicator (`loadingView`) until the first picture, a
// dimming view (`maskLayer`) while paused, and the receive started, resumed, paused or stopped
// as the strip shows and hides the tile. A double tap asks for (or leaves) full screen, a single
// tap (once the double tap failed) goes to the video area.
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/MeetingInside/AV/SingleVideoViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ValueControls.h"

class MyVideoView;

// What the strip calls on every tile.
class SingleViewProtocol {
public:
    virtual ~SingleViewProtocol() = default;
    virtual void showView() = 0;
    virtual void hideView(bool stop) = 0;
};

class SingleVideoView : public zmplatform::UIView, public SingleViewProtocol {
public:
    static std::shared_ptr<SingleVideoView> make(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    ~SingleVideoView() override;

    const std::shared_ptr<SingleVideoViewModel>& viewModel() const { return m_viewModel; }
    const std::shared_ptr<zmplatform::UIView>& topView() const { return m_topView; }
    const std::shared_ptr<zmplatform::UILabel>& userNameLabel() const { return m_userNameLabel; }
    const std::shared_ptr<zmplatform::UIActivityIndicatorView>& loadingView() const { return m_loadingView; }
    std::shared_ptr<zmplatform::UIView> maskLayer() const { return m_maskLayer.lock(); }
    // Kept for the owner (the video area), not read here.
    std::weak_ptr<MyVideoView> localVideoView;
    zmplatform::CGRect originRect = zmplatform::CGRectZero;

    void showView() override;
    void hideView(bool stop) override;
    void startLoadingView(bool dim);
    void stopLoadingView();
    void setUserNameViewFrame();
    zmplatform::CGFloat calculateUserNameLabelWidthWithFont(zmplatform::CGFloat fontSize) const;
    void layoutSubviews() override;

private:
    SingleVideoView();
    void build();
    void bindViewModel();
    void watchUser(const std::shared_ptr<BaseUser>& user);

    std::shared_ptr<SingleVideoViewModel> m_viewModel;
    std::shared_ptr<zmplatform::UIView> m_topView;
    std::shared_ptr<zmplatform::UILabel> m_userNameLabel;
    std::shared_ptr<zmplatform::UIActivityIndicatorView> m_loadingView;
    std::weak_ptr<zmplatform::UIView> m_maskLayer;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::rx::Disposable m_userInfoWatch;
};
