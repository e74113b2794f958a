// The platform's audio-file player: a sound file (MP3, WAV, anything FFmpeg's libavformat and
// libavcodec read) decoded whole into 16-bit PCM when the player is made, then played once
// through the audio device's output: a unit of its own on the process's audio hardware
// (AudioHardware::shared(), or the hardware given), whose loudspeaker frames are the file's.
//
// The player's time runs on the main loop: play() starts the unit and a one-shot timer of the
// file's duration; when it fires the player stops by itself (the unit stops, isPlaying turns
// false, the finish handler runs with YES). So on the test clock a tone of 1.2 s stops 1.2 s
// after play(), whatever the hardware pumped meanwhile. What the loudspeaker renders follows
// the frames the hardware asks for (silence after the end); in CI the hardware's sink is the
// null output (DiscardSink) unless a test sets another.
//
// numberOfLoops 0 (the default) plays the file once; n > 0 plays it n + 1 times; a negative
// value loops until stop().
//
// Errors: a missing, unreadable or undecodable file makes no player (null, *error filled with
// a description, domain "AVAudioPlayerErrorDomain"); a file whose rate lies outside 8000 to
// 48000 Hz or that has more than two channels is refused the same way.
//
// Threads: made, played and stopped on the main thread (the finish handler runs there). The
// hardware's render callback reads the decoded samples (fixed once made) and one atomic
// position; no lock of its own. stop() returns once the unit stopped, so no render runs
// after it (see VirtualAudioUnit's locks).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/audio/AudioStreams.h"

namespace zmplatform {

class AudioHardware;
class VirtualAudioUnit;

// The decoded contents of a sound file.
struct DecodedAudio {
    AudioFormat format;
    std::vector<int16_t> samples;  // interleaved
    double duration() const {
        const size_t frames = format.channels > 0 ? samples.size() / static_cast<size_t>(format.channels) : 0;
        return format.sampleRate > 0 ? static_cast<double>(frames) / format.sampleRate : 0;
    }
};

// Decodes the first audio stream of the file; false with *why set when it cannot.
bool DecodeAudioFile(const std::string& path, DecodedAudio* out, std::string* why);

class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    static constexpr const char* kErrorDomain = "AVAudioPlayerErrorDomain";

    // Null (and *error, when given, set) when the file cannot be played.
    static std::shared_ptr<AVAudioPlayer> initWithContentsOfFile(const std::string& path, std::string* error = nullptr,
                                                                 std::shared_ptr<AudioHardware> hardware = nullptr);
    ~AVAudioPlayer();
    AVAudioPlayer(const AVAudioPlayer&) = delete;
    AVAudioPlayer& operator=(const AVAudioPlayer&) = delete;

    // Makes the output unit ready; YES when it could.
    bool prepareToPlay();
    // Starts (or resumes) playing; NO when the output could not start.
    bool play();
    // Stops; the next play starts from the beginning. No finish handler.
    void stop();
    bool isPlaying() const { return m_playing; }

    int64_t numberOfLoops() const { return m_loops; }
    void setNumberOfLoops(int64_t loops) { m_loops = loops; }
    double duration() const { return m_audio.duration(); }
    const AudioFormat& format() const { return m_audio.format; }
    const std::string& url() const { return m_path; }
    // Frames rendered to the loudspeaker so far.
    uint64_t framesRendered() const { return m_rendered.load(); }

    // Runs on the main thread when the file ended by itself (YES) (audioPlayerDidFinishPlaying).
    void setFinishHandler(std::function<void(bool successfully)> handler) { m_finish = std::move(handler); }

private:
    AVAudioPlayer(std::string path, DecodedAudio audio, std::shared_ptr<AudioHardware> hardware);
    int Render(int16_t* buffer, size_t frames);
    void Finished();
    void StopUnit();

    const std::string m_path;
    const DecodedAudio m_audio;
    std::shared_ptr<AudioHardware> m_hardware;
    std::shared_ptr<VirtualAudioUnit> m_unit;
    std::atomic<size_t> m_position{0};  // in samples, into m_audio.samples
    std::atomic<int64_t> m_loopsLeft{0};
    std::atomic<uint64_t> m_rendered{0};
    int64_t m_loops = 0;
    bool m_playing = false;
    LoopRef m_loop;
    LoopTimerId m_endTimer = 0;
    std::function<void(bool)> m_finish;
};

}  // namespace zmplatform
