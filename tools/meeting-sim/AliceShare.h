// The meeting's screen sharing in the meeting-sim: the screen-share server (tests/peers/screenshare,
// on the sim's session stack, named in the room's log-in as the room's "VNCServer"), Alice's
// screen shared through it, and the sim's own viewer of whatever the app shares.
//
// Alice's screen is the tour's test card (tools/tourmedia) at the share's size, 640 x 360, its
// counter moving on kShareRate times a second: a host made through the screen-share module's
// entry (ZODudu/ROdaVU) logs in to the server on a session of her own and shares it as a
// rectangle from an image source (H.264 rectangles for the server's viewer, re-framed for every
// viewer that logs in, such as the app's screen-share screen).
//
// The server's viewer takes every host's RFB session (a fresh viewer for each host request).
// The blocks of a host other than Alice (the app sharing its device screen from the broadcast
// extension) are read on a thread of this class: the H.264 rectangles decoded (libavcodec), each
// picture turned upright (the broadcast link carries it bottom row first), its number read from
// the extension's synthetic screen (platform/replaykit/ScreenSource.h, drawn anew at the decoded
// size) and its luma PSNR measured against it. Once kBroadcastRun pictures in a row rose in
// number at kBroadcastPsnr dB or more, the owner is told "broadcast" (once per host session).
//
// Threads: Start, Stop, Share and Received on the sim's line thread (under its line lock); the
// reader thread; the server's endpoint thread; the host's own threads, which call the image
// source. m_lock guards the figures and the reader's stop flag; it is a leaf (nothing is called
// while it is held). The note is called with no lock held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTypes.h"
#include "platform/foundation/Value.h"

namespace zmpeer {
class SessionStack;
class SessionEndpoint;
}  // namespace zmpeer
namespace sspeer {
class ScreenShareServer;
}

struct IVncHostMP;

namespace meetingsim {

class AliceShare {
public:
    static constexpr uint32_t kShareWidth = 640, kShareHeight = 360;
    static constexpr uint32_t kShareRate = 10;  // her card's counter steps a second
    static constexpr uint32_t kCheckCode = 24680;
    static constexpr size_t kBroadcastRun = 10;
    static constexpr double kBroadcastPsnr = 30;

    using Note = std::function<void(const std::string& kind)>;
    // The stack must outlive the share.
    AliceShare(zmpeer::SessionStack& stack, Note note);
    ~AliceShare();
    AliceShare(const AliceShare&) = delete;
    AliceShare& operator=(const AliceShare&) = delete;

    // The server and the reader; false with *error when the server could not start.
    bool Start(std::string* error);
    // Her share ends, then the reader and the server.
    void Stop();

    // The room's "VNCServer" element: application id, check code, address and channel.
    std::string ServerElement() const;

    // Her share starts (as user userId) or ends; "" when done, else why not. On: once the
    // server's viewer is in session with her host, so that a viewer let in next gets her screen.
    std::string Share(bool on, uint32_t userId);
    bool Sharing() const { return m_sharing.load(); }

    // {"alice": {"sharing", "pictures"}, "broadcast": {"host", "frames", "decoded", "width",
    // "height", "first", "last", "inOrder", "run" (the longest run of pictures rising in number at
    // kBroadcastPsnr or more), "below" (pictures under it), "minPsnr", "lastPsnr", "sizes",
    // "undecodable"}}.
    zmplatform::Value Received();

private:
    struct Decoder;
    struct Host;
    void Read();
    void Decode(const std::vector<uint8_t>& annexB, uint32_t announcedW, uint32_t announcedH);

    zmpeer::SessionStack& m_stack;
    Note m_note;
    std::unique_ptr<sspeer::ScreenShareServer> m_server;
    std::unique_ptr<Host> m_host;  // line thread only
    std::atomic<bool> m_sharing{false};
    std::atomic<uint32_t> m_userId{0};  // her user id while she shares (the reader skips her blocks)
    std::thread m_reader;
    std::unique_ptr<Decoder> m_decoder;  // reader thread only

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // The broadcast's figures (the last host other than Alice).
    uint32_t m_hostUser = 0;
    uint32_t m_frames = 0, m_decoded = 0, m_undecodable = 0;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_first = 0, m_last = 0;
    bool m_inOrder = true;
    double m_minPsnr = 0, m_lastPsnr = 0;
    std::vector<std::string> m_sizes;
    size_t m_run = 0;      // pictures in a row rising in number at kBroadcastPsnr or more
    size_t m_bestRun = 0;  // the longest such run
    uint32_t m_below = 0;  // pictures under kBroadcastPsnr
    bool m_told = false;
    uint16_t m_hostSession = 0;  // reader thread: the host session the figures are of
    bool m_feedbackSent = false;  // reader thread
};

}  // namespace meetingsim
