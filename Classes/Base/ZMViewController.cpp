#include "Classes/Base/ZMViewController.h"

#include <string>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Utils/Category/ZMError.h"
#include "platform/reactive/Scheduler.h"
#include "platform/reactive/SignalOperators.h"

using namespace zmplatform;

namespace {

void BindExecuting(ZMViewModel& viewModel) {
    viewModel.executing().signal().subscribe([](const bool& busy) {
        if (busy)
            ZMAppHUD::showBusyHUD();
        else
            ZMAppHUD::stopBusyHUD();
    });
}

void ShowError(const std::weak_ptr<ParentViewController>& screen, const Error& error) {
    ZMAppHUD::stopBusyHUD();
    if (error.userInfo().empty()) return;
    const Value& described = error.info(Error::kLocalizedDescriptionKey);
    const std::string text = described.type() == Value::Type::Text ? described.asText() : std::string();
    const uint64_t type = ZMError::messageType(error);
    if (type == ZMError::kOverlayText) {
        ZMAppHUD::showHUDAddTo(nullptr, text);
        return;
    }
    auto shown = screen.lock();
    if (!shown) return;
    if (type == ZMError::kMessageBox)
        shown->messageBox(text);
    else
        shown->showTip(text);
}

}  // namespace

void ZMViewController::bindViewModel() {
    if (!m_viewModel) return;
    std::weak_ptr<ParentViewController> self = std::static_pointer_cast<ParentViewController>(ref());
    m_viewModel->errors()
        .signal()
        .subscribeOn(rx::Scheduler::mainThread())
        .deliverOnMainThread()
        .subscribe([self](const Error& error) { ShowError(self, error); });
    BindExecuting(*m_viewModel);
}

void ZMViewController::viewDidLoadCompleted() {
    if (m_viewModel) bindViewModel();
}

void ZMViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    if (m_viewModel) m_viewModel->willAppearSignal().sendNext(rx::Unit());
}

void ZMViewController::viewDidAppear(bool animated) {
    ParentViewController::viewDidAppear(animated);
    if (m_viewModel) m_viewModel->didAppearSignal().sendNext(rx::Unit());
}

void ZMViewController::viewWillDisappear(bool animated) {
    ParentViewController::viewWillDisappear(animated);
    if (m_viewModel) m_viewModel->willDisappearSignal().sendNext(rx::Unit());
}

rx::Signal<Error> ZMChildViewController::errors() const {
    return m_viewModel ? m_viewModel->errors().signal() : rx::Signal<Error>::empty();
}

void ZMChildViewController::bindViewModel() {
    if (m_viewModel) BindExecuting(*m_viewModel);
}

void ZMChildViewController::viewDidLoadCompleted() {
    if (m_viewModel) bindViewModel();
}

void ZMChildViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (m_viewModel) m_viewModel->willAppearSignal().sendNext(rx::Unit());
}

void ZMChildViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (m_viewModel) m_viewModel->didAppearSignal().sendNext(rx::Unit());
}

void ZMChildViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (m_viewModel) m_viewModel->willDisappearSignal().sendNext(rx::Unit());
}
