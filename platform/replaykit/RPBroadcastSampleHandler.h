#pragma once
// The base of a broadcast extension's principal class. The extension host (NSExtensionMain)
// makes the handler, calls the lifecycle operations and hands it the screen samples; the
// handler may end the broadcast itself with finishBroadcastWithError.
//
// The host calls broadcastFinished at most once, and only while no finish with an error was
// taken; finishBroadcastWithError takes the first error and ignores (with a log line) any
// finish after it. The finish handler (the host's) is called once, on the calling thread, with
// no lock held.
//
// Locks: m_mutex guards the finish state and the finish handler; it is never held while the
// handler or the subclass is called.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/media/PixelBuffer.h"

namespace zmplatform {

enum RPSampleBufferType : int64_t {
    RPSampleBufferTypeVideo = 1,
    RPSampleBufferTypeAudioApp = 2,
    RPSampleBufferTypeAudioMic = 3,
};

// The user-information key of the text shown as the reason a broadcast ended.
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "localizedFailureReason";

class RPBroadcastSampleHandler : public Object {
public:
    // Called when the broadcast ended: with the handler's error, or none for the host's finish.
    using FinishHandler = std::function<void(const std::optional<Error>& error)>;

    virtual void broadcastStartedWithSetupInfo(const Value::Dict& setupInfo) {}
    virtual void processSampleBuffer(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer, int64_t sampleBufferType) {}
    virtual void broadcastPaused() {}
    virtual void broadcastResumed() {}
    virtual void broadcastFinished() {}

    // Ends the broadcast with error (the user is shown its failure reason). False when the
    // broadcast had already ended.
    bool finishBroadcastWithError(const Error& error);

    // The host's side.
    void setFinishHandler(FinishHandler handler);
    // Ends the broadcast from the host: calls broadcastFinished unless it already ended.
    bool finishFromHost();
    bool isFinished() const;
    // The error the handler finished with, if it did.
    std::optional<Error> finishError() const;

protected:
    RPBroadcastSampleHandler() = default;

private:
    bool takeFinish(const std::optional<Error>& error);

    mutable std::mutex m_mutex;
    bool m_finished = false;
    std::optional<Error> m_error;
    FinishHandler m_finishHandler;
};

}  // namespace zmplatform
