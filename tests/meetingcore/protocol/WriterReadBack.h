// A conference writer whose messages are caught, and a reader to read them back: for tests
// that check that what one client writes is what another reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "tests/support/RecordingSessionManager.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"

namespace zmtest {

struct WriterReadBack {
    static constexpr uint16_t kSession = 3;

    // Binds the writer to the caught session; false when the writer does not start.
    bool Start() {
        fake.AddSession(kSession);
        if (!writer.Init(&fake))
            return false;
        writer.SetSessionID(kSession);
        return true;
    }

    // The text of the one message written since the last take, which is then forgotten; empty
    // when there was not exactly one.
    std::string TakeSentText() {
        std::vector<RecordingSessionManager::Frame> frames = fake.Frames();
        fake.Clear();
        return frames.size() == 1 ? RecordingSessionManager::Text(frames[0]) : std::string();
    }

    // Feeds the one message written since the last take to f as it went out (compressed or
    // not) and forgets it; the reader's result, or -1 when there was not exactly one message.
    int FeedSent() {
        std::vector<RecordingSessionManager::Frame> frames = fake.Frames();
        fake.Clear();
        if (frames.size() != 1)
            return -1;
        return f.parser.ProcessMsg(kSession, frames[0].bytes.data(), static_cast<uint32_t>(frames[0].bytes.size()),
                                   &f.callback);
    }

    RecordingSessionManager fake;
    CConfMsgProcessor writer;
    ReaderFixture f;
};

}  // namespace zmtest
