// Alice's media in the meeting-sim: her camera, a test card of the tour (tools/tourmedia) with
// its frame counter, encoded as H.264 at 15 frames a second and 800 kbit/s, and published on the sim's media
// server as a meeting client publishes, through the real media sender, so that whoever the
// gateway points at her stream receives it from the server's relay.
//
//   AliceMedia alice(stack, mediaServerLink, appId);
//   alice.Start();            // the camera runs and publishes as stream AliceMedia::kCameraStream
//   ... Figures() ...
//   alice.Stop();
//
// She also receives what the app sends (Receive): a media receiver per stream of the app on the
// media server, its video frames decoded (H.264) and each picture's number read from the app's
// synthetic camera's test pattern (platform/video/TestPattern.h), as it is or turned back left to
// right (a front camera's picture is mirrored), and measured against that pattern made anew
// (PSNR of the luma); its audio decoded (Opus) and its level measured.
//
// Her voice (tools/tourmedia's speech-like signal, 48 kHz mono) goes out with her camera as
// stream kVoiceStream: 20-ms Opus frames at 32 kbit/s behind the audio packet header, through the
// real media sender. The voice is laid on the wall clock: its sample n is spoken at n / 48 ms
// after the system clock's epoch, so that a listener on the same machine knows when each sample
// it plays was spoken (the lag) without any word from her.
//
// Bob's camera (Participant.h) is another AliceMedia, made with his identity on Alice's media
// client (one media client, and one executor of media sessions, per program): his card shows
// his face, on his own stream; he has no voice and receives nothing.
//
// Threads: Start, Stop and Receive on the sim's main thread; the camera's own thread encodes and
// hands the frames to the sender; the receivers' frames arrive on the media sessions' threads
// and are decoded there. The camera's figures are atomics; the received figures are under
// m_receivedLock (a leaf: nothing is called while it is held).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/meeting-sim/Participant.h"

namespace zmpeer {
class SessionStack;
class SessionEndpoint;
}  // namespace zmpeer

namespace meetingsim {

class AliceMedia {
public:
    static constexpr const char* kCameraStream = "alice-camera";
    static constexpr const char* kVoiceStream = "alice-microphone";
    static constexpr const char* kStreamToken = "alice-token";
    static constexpr uint32_t kFrameRate = 15;

    struct Figures {
        bool running = false;
        bool publishing = false;  // the media server accepted the camera's login
        uint32_t framesEncoded = 0;
        uint32_t keyFrames = 0;
        uint32_t lastCounter = 0;
        bool voicePublishing = false;  // the media server accepted the voice's login
        uint32_t voicePackets = 0;     // 20-ms packets sent
    };

    // Alice's media.
    AliceMedia(zmpeer::SessionStack& stack, std::string serverLink, uint16_t appId);
    // Another participant's, on first's media client (the same stack, server and application);
    // first outlives the making of the media client (its first Start).
    AliceMedia(AliceMedia& first, Participant who);
    ~AliceMedia();
    AliceMedia(const AliceMedia&) = delete;
    AliceMedia& operator=(const AliceMedia&) = delete;

    // What she received of one stream of the app.
    struct Received {
        std::string stream;
        int mediaType = 0;        // 1 audio, 2 video
        bool loggedIn = false;
        uint32_t frames = 0;      // frames handed on by the receiver
        uint32_t decoded = 0;     // video pictures decoded
        uint32_t width = 0, height = 0;
        uint32_t lastNumber = 0;  // the last decoded picture's pattern number
        double lastPsnr = 0;      // its luma PSNR against the pattern made anew
        double minPsnr = 0;       // the lowest of the decoded pictures (0 before the first)
        bool mirrored = false;    // the last picture matched turned left to right
        // Audio: the samples decoded (Opus, or PCM as it came), their rate and the level of the
        // last second of them in dBFS RMS (-120 before any).
        uint64_t samples = 0;
        uint32_t sampleRate = 0;
        double level = -120;
        uint32_t undecodable = 0;  // packets whose header or payload did not decode
        int codec = -1;            // the codec id of the last packet's header
    };

    // False with *error when the encoder or the sender could not start.
    bool Start(std::string* error);
    void Stop();
    bool Running() const { return m_running.load(); }
    Figures Read() const;

    // Receives the app's stream (mediaType 1 audio, 2 video) from the media server; a stream
    // already received is kept. False with *error when the receiver could not start.
    bool Receive(const std::string& stream, int mediaType, std::string* error);
    std::vector<Received> ReadReceived();

private:
    struct Client;
    struct Parts;
    struct Receiver;
    // The media client, made by the first who needs it (this or first).
    std::shared_ptr<Client> EnsureClient(std::string* error);
    bool EnsureParts(std::string* error);
    void Camera();
    void Voice();

    zmpeer::SessionStack& m_stack;
    const std::string m_link;
    const uint16_t m_appId;
    const Participant m_who;
    AliceMedia* const m_first = nullptr;  // whose media client this one uses (main thread)
    std::shared_ptr<Client> m_client;     // main thread
    std::unique_ptr<Parts> m_parts;
    std::thread m_camera;
    std::thread m_voice;
    std::atomic<bool> m_voicePublishing{false};
    std::atomic<uint32_t> m_voicePackets{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_publishing{false};
    std::atomic<uint32_t> m_frames{0};
    std::atomic<uint32_t> m_keyFrames{0};
    std::atomic<uint32_t> m_lastCounter{0};
    std::mutex m_receivedLock;
    std::map<std::string, Received> m_received;  // under m_receivedLock
    std::vector<std::unique_ptr<Receiver>> m_receivers;  // main thread
};

}  // namespace meetingsim
