// The screens that own a view model: ZMViewController (a full screen, a ParentViewController)
// and ZMChildViewController (a screen embedded in another, a plain controller).
//
// Made with initWithViewModel<T>(viewModel) (or made plainly and given one with
// setZMViewModel before the view loads). Once the whole viewDidLoad chain has run,
// bindViewModel runs, once: a screen overrides it, calls the base first, then binds its
// controls. A controller without a view model binds nothing and sends nothing.
//
// The base binding of ZMViewController:
// - errors, subscribed through the main-thread scheduler (so it takes effect in a later turn
//   of the main loop: an error sent in the binding's own turn is not shown) and handled on the
//   main thread: the busy overlay stops; an error without details shows nothing; otherwise its
//   text shows by its message type: 0 or none a message box, 2 a three-second text overlay on
//   the main window, any other a tip. The handler holds the screen weakly and lives as long as
//   the view model's subject: once the screen is gone, the overlay still stops and type 2 texts
//   still show, the others show nothing.
// - executing: true shows the shared busy overlay, false stops it (from any thread).
// ZMChildViewController binds executing only; its parent shows its errors.
//
// viewWillAppear, viewDidAppear and viewWillDisappear send on the view model's
// willAppearSignal, didAppearSignal and willDisappearSignal after the base handling.
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMViewModel.h"
#include "platform/reactive/Signal.h"

class ZMViewController : public ParentViewController {
public:
    template <class T = ZMViewController>
    static std::shared_ptr<T> initWithViewModel(std::shared_ptr<ZMViewModel> viewModel) {
        std::shared_ptr<T> vc = zmplatform::make<T>();
        vc->setZMViewModel(std::move(viewModel));
        return vc;
    }

    const std::shared_ptr<ZMViewModel>& viewModel() const { return m_viewModel; }
    void setViewModel(std::shared_ptr<ZMViewModel> viewModel) { m_viewModel = std::move(viewModel); }
    void setZMViewModel(std::shared_ptr<ZMViewModel> viewModel) { setViewModel(std::move(viewModel)); }
    // The view model as the screen's own kind (null when it is another).
    template <class VM>
    std::shared_ptr<VM> viewModelAs() const {
        return std::dynamic_pointer_cast<VM>(m_viewModel);
    }

    virtual void bindViewModel();

    void viewDidLoadCompleted() final;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<ZMViewModel> m_viewModel;
};

class ZMChildViewController : public zmplatform::UIViewController {
public:
    template <class T = ZMChildViewController>
    static std::shared_ptr<T> initWithViewModel(std::shared_ptr<ZMViewModel> viewModel) {
        std::shared_ptr<T> vc = zmplatform::make<T>();
        vc->setZMViewModel(std::move(viewModel));
        return vc;
    }

    const std::shared_ptr<ZMViewModel>& viewModel() const { return m_viewModel; }
    void setViewModel(std::shared_ptr<ZMViewModel> viewModel) { m_viewModel = std::move(viewModel); }
    void setZMViewModel(std::shared_ptr<ZMViewModel> viewModel) { setViewModel(std::move(viewModel)); }
    template <class VM>
    std::shared_ptr<VM> viewModelAs() const {
        return std::dynamic_pointer_cast<VM>(m_viewModel);
    }
    // The view model's errors, for the parent screen to show (completes at once without one).
    zmplatform::rx::Signal<zmplatform::Error> errors() const;

    virtual void bindViewModel();

    void viewDidLoadCompleted() final;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<ZMViewModel> m_viewModel;
};
