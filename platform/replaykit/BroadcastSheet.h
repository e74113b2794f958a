#pragma once
// The system's broadcast sheet for the picker's preferred extension, and that extension's runs.
//
// install() makes it the broadcast service's launcher. A start request shows the start sheet
// over the key window's top screen: an action sheet titled "Screen Broadcast" naming the
// extension, with "Start Broadcast" and "Cancel". "Start Broadcast" runs the extension program
// (a fresh ExtensionProcess for each broadcast); "Cancel" starts nothing. A stop request asks
// the running extension to finish (false when none runs).
//
// When the extension ends the broadcast with an error (finishBroadcastWithError:), its failure
// reason shows to the user in an alert titled "Screen Broadcast" with an "OK" button; the
// platform's own finish shows nothing.
//
// Main-thread-only. The extension's finish arrives on its process's reader thread and is
// posted to the main loop; a sheet destroyed meanwhile shows nothing. No lock is held here.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/replaykit/BroadcastService.h"

namespace zmplatform {

class ExtensionProcess;
class UIAlertController;

class BroadcastSheet {
public:
    // extensionName: the name the sheet shows; program and arguments: the extension program.
    BroadcastSheet(std::string extensionName, std::string program, std::vector<std::string> arguments = {});
    ~BroadcastSheet();
    BroadcastSheet(const BroadcastSheet&) = delete;
    BroadcastSheet& operator=(const BroadcastSheet&) = delete;

    // Installs this sheet as the broadcast service's launcher; the destructor uninstalls it.
    void install();

    bool showStartSheet();
    bool stop();

    // The extension's current (or last) run; null before the first.
    ExtensionProcess* extension() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_installed = false;
};

}  // namespace zmplatform
