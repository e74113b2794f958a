#include "platform/replaykit/BroadcastSheet.h"

#include <cstdio>

#include "platform/MainLoop.h"
#include "platform/replaykit/ExtensionProcess.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

namespace zmplatform {

namespace {

constexpr const char* kSheetTitle = "Screen Broadcast";

// The screen a sheet goes over: the key window's root, or what it (and so on) presents.
UIViewController* TopScreen() {
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    UIViewController* top = window ? window->rootViewController().get() : nullptr;
    while (top && top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
        top = top->presentedViewController();
    return top;
}

}  // namespace

struct BroadcastSheet::State : std::enable_shared_from_this<BroadcastSheet::State> {
    std::string name, program;
    std::vector<std::string> arguments;
    std::unique_ptr<ExtensionProcess> run;

    bool startRun() {
        // A run that ended (or whose broadcast finished) is replaced; one that still runs is
        // told to start again.
        if (!run || !run->running() || run->finished()) {
            run = std::make_unique<ExtensionProcess>(program, arguments);
            std::weak_ptr<State> weak = weak_from_this();
            run->setFinishObserver([weak](const std::optional<Error>& error) {
                if (!error) return;
                const std::string reason = error->info(NSLocalizedFailureReasonErrorKey).asText();
                MainLoop::PostToMain([weak, reason] {
                    if (auto self = weak.lock()) self->showReason(reason);
                });
            });
        }
        return run->start();
    }

    void showReason(const std::string& reason) {
        UIViewController* top = TopScreen();
        if (!top) {
            std::fprintf(stderr, "BroadcastSheet: the broadcast ended: %s\n", reason.c_str());
            return;
        }
        auto alert = UIAlertController::alertControllerWithTitle(kSheetTitle, reason, UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Cancel));
        top->presentViewController(alert, true);
    }
};

BroadcastSheet::BroadcastSheet(std::string extensionName, std::string program, std::vector<std::string> arguments)
    : m_state(std::make_shared<State>()) {
    m_state->name = std::move(extensionName);
    m_state->program = std::move(program);
    m_state->arguments = std::move(arguments);
}

BroadcastSheet::~BroadcastSheet() {
    if (m_installed) BroadcastService::shared().setLauncher(nullptr);
}

void BroadcastSheet::install() {
    BroadcastService::shared().setLauncher([this](bool start) { return start ? showStartSheet() : stop(); });
    m_installed = true;
}

bool BroadcastSheet::showStartSheet() {
    UIViewController* top = TopScreen();
    if (!top) {
        std::fprintf(stderr, "BroadcastSheet: no screen to show the broadcast sheet over\n");
        return false;
    }
    auto sheet = UIAlertController::alertControllerWithTitle(kSheetTitle, m_state->name, UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<State> weak = m_state;
    sheet->addAction(UIAlertAction::actionWithTitle("Start Broadcast", UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        if (auto state = weak.lock()) {
            if (!state->startRun()) std::fprintf(stderr, "BroadcastSheet: %s did not start\n", state->name.c_str());
        }
    }));
    sheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::Cancel));
    top->presentViewController(sheet, true);
    return true;
}

bool BroadcastSheet::stop() { return m_state->run && m_state->run->running() && m_state->run->finish(); }

ExtensionProcess* BroadcastSheet::extension() const { return m_state->run.get(); }

}  // namespace zmplatform
