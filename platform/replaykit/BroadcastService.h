#pragma once
// Starts and stops the screen-broadcast extension on the broadcast picker's request. The app
// installs the launcher (BroadcastSheet, for the picker's preferred extension); until one is
// installed a request does nothing but write a console line saying that no broadcast extension
// is there, and answers false.
//
// Thread-safe. Locks: one mutex guards the launcher; it is not held while the launcher runs,
// so a launcher may install another or make requests itself.
#include <functional>
#include <memory>
#include <mutex>

namespace zmplatform {

class BroadcastService {
public:
    // start true: start the extension; false: stop it. Answers whether the request was taken.
    using Launcher = std::function<bool(bool start)>;

    static BroadcastService& shared();

    // Installs launcher (an empty one uninstalls).
    void setLauncher(Launcher launcher);
    bool hasLauncher() const;

    bool requestStart();
    bool requestStop();

private:
    bool request(bool start);

    mutable std::mutex m_mutex;
    std::shared_ptr<Launcher> m_launcher;
};

}  // namespace zmplatform
