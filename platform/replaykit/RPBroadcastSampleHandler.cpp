#include "platform/replaykit/RPBroadcastSampleHandler.h"

#include <cstdio>

namespace zmplatform {

bool RPBroadcastSampleHandler::takeFinish(const std::optional<Error>& error) {
    FinishHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) {
            std::fprintf(stderr, "RPBroadcastSampleHandler: the broadcast has already finished; finish ignored\n");
            return false;
        }
        m_finished = true;
        m_error = error;
        handler = m_finishHandler;
    }
    if (handler) handler(error);
    return true;
}

bool RPBroadcastSampleHandler::finishBroadcastWithError(const Error& error) { return takeFinish(error); }

bool RPBroadcastSampleHandler::finishFromHost() {
    FinishHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) return false;
        m_finished = true;
        handler = m_finishHandler;
    }
    broadcastFinished();
    if (handler) handler(std::nullopt);
    return true;
}

void RPBroadcastSampleHandler::setFinishHandler(FinishHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finishHandler = std::move(handler);
}

bool RPBroadcastSampleHandler::isFinished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

std::optional<Error> RPBroadcastSampleHandler::finishError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

}  // namespace zmplatform
