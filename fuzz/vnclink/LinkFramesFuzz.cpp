// The app's end of the broadcast link under whatever the extension's end sends.
// Input: reads, each one byte of length followed by that many bytes (cut short at the end of the
// input). The reads go to one link's connection in turn, and the same bytes joined into one read
// go to another link's: the frames and states that reach the callbacks, and whether the
// connection is still held, must not depend on how the stream was split. Each frame or state
// takes a header of its own, so there are at most one per 16 bytes, and together they never
// take more bytes than came; the states are 0 and 2 only, and nothing follows a 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "fuzz/support/FuzzReads.h"
#include "platform/net/AsyncSocket.h"

namespace {

using zmvnc::VncClientSocketManager;

struct Seen {
    // "f <angle> <bytes>" per frame, "s <state>" per state, then "held" or "closed".
    std::vector<std::string> events;
    size_t bytes = 0;  // header and payload bytes the events took
    bool finished = false;
};

Seen Feed(const std::vector<std::vector<uint8_t>>& reads) {
    Seen seen;
    // A link of its own per feed: a finishing state lets the singleton go.
    const std::shared_ptr<VncClientSocketManager> link = VncClientSocketManager::instance();
    link->setCallBack([&](uint32_t angle, const std::vector<uint8_t>& h264) {
        if (seen.finished) std::abort();
        seen.events.push_back("f " + std::to_string(angle) + " " + std::to_string(h264.size()));
        seen.bytes += 16 + 4 + h264.size();
    });
    link->setShareScreenCallBack([&](int state) {
        if (seen.finished || (state != 0 && state != 2)) std::abort();
        seen.events.push_back("s " + std::to_string(state));
        seen.bytes += 16;
        seen.finished = state == 2;
    });
    const auto connection = zmplatform::AsyncSocket::create({}, zmplatform::DispatchQueue::global());
    link->adoptConnection(connection);
    for (const auto& read : reads)
        link->performOnQueue([&] { link->socketDidReadData(*connection, read, 0); });
    seen.events.push_back(link->connectionCount() == 1 ? "held" : "closed");
    link->destory();
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zmfuzz::SplitReads input = zmfuzz::ReadsOf(data, size);
    const auto& reads = input.reads;
    const auto& joined = input.joined;
    const Seen split = Feed(reads);
    const Seen whole = Feed({joined});
    if (split.events != whole.events) std::abort();
    if (split.events.size() - 1 > joined.size() / 16) std::abort();
    if (split.bytes > joined.size()) std::abort();
    return 0;
}
