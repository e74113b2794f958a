#pragma once
// The broadcast service's side of a running extension program: starts it as a child process
// with a control connection (--control), tells it to start, pause, resume and finish, and
// hears how the broadcast ended: the program's "finished" line, with the error's domain, code
// and failure reason when the handler ended it; a program that ends without that line (killed,
// crashed) ended it with kErrorDomain, code 1 and the reason kEndedUnexpectedly. A program
// that has ended no longer counts as running, so the next broadcast can start another; one
// reported ended without its line no longer runs when the observer hears of it.
//
// Every wait is bounded. The child is ended by its pid only: asked to finish, then killed when
// it has not ended within the bound given to the destructor's wait.
//
// Threads and locks: one reader thread per run reads the child's lines. m_mutex guards the
// connection, the finish state and the observer; the observer is called on the reader thread
// with no lock held and may call everything here but the destructor (a wait there does not
// wait for the reader). The destructor drops the observer first: an ending it brings about is
// not reported.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/replaykit/BroadcastService.h"
#include "platform/replaykit/RPBroadcastSampleHandler.h"

namespace zmplatform {

class ExtensionProcess {
public:
    // The failure reason of a program that ended without finishing the broadcast (killed, crashed).
    static constexpr const char* kEndedUnexpectedly = "The broadcast extension stopped unexpectedly.";
    static constexpr const char* kErrorDomain = "BroadcastService";

    // error: none when the platform finished the broadcast.
    using FinishObserver = std::function<void(const std::optional<Error>& error)>;

    // program: the extension program; arguments: passed before --control.
    ExtensionProcess(std::string program, std::vector<std::string> arguments);
    ~ExtensionProcess();
    ExtensionProcess(const ExtensionProcess&) = delete;
    ExtensionProcess& operator=(const ExtensionProcess&) = delete;

    void setFinishObserver(FinishObserver observer);

    // Starts the program (unless it runs) and the broadcast. False with a message on stderr
    // when the program cannot be started or does not connect within the bound.
    bool start(std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool pause();
    bool resume();
    // Asks the platform's finish; the program ends after its "finished" line.
    bool finish();
    bool sendLine(const std::string& line);

    // Waits (bounded) until the program ended; its exit status, or none when it still runs.
    // Once it returns a status, the lines the program wrote have been handled (finished(),
    // finishError() and the observer's call reflect them), unless that took past the bound.
    std::optional<int> wait(std::chrono::milliseconds bound);
    bool running() const;
    // The program's process id while it runs (-1 before).
    pid_t pid() const;
    bool finished() const;
    std::optional<Error> finishError() const;

    // A launcher for the broadcast service: start runs start(), stop runs finish().
    BroadcastService::Launcher launcher();

private:
    void readLines(int fd);
    void handleLine(const std::string& line);
    // Collects the program's exit status when it has ended; under m_mutex.
    bool reapLocked() const;

    const std::string m_program;
    const std::vector<std::string> m_arguments;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    pid_t m_pid = -1;
    mutable std::optional<int> m_status;
    int m_fd = -1;
    bool m_finished = false;
    bool m_readerDone = false;  // the reader has read the connection to its end
    std::optional<Error> m_error;
    FinishObserver m_observer;
    std::thread m_reader;
};

}  // namespace zmplatform
