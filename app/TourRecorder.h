// The record of a scripted run of the app (KALDOMeeting --out <folder>): what a person reads
// after the tour.
//
//   <folder>/NNN-<step>.png  the window each time the screen changed (numbered from 001): the
//                            shown controllers (the window's root, the selected tab, the top of a
//                            navigation stack, what each presents) or a full-window overlay
//   <folder>/transcript.txt  every step as the driver ran it ("> line", its output, ok or error)
//   <folder>/index.html      every step with what it checked and its result, beside the picture
//                            of the screen it left
//   <folder>/tour.png        the pictures on one contact sheet
//   <folder>/summary.json    the run's figures (below), also printed as "summary:" lines
//
// Figures, measured in the run: milliseconds from the launch to the meeting screen and to the
// first remote video frame received; CPU seconds per second while the meeting screen was shown
// (all threads of the process); peak resident memory; video frames encoded, received and drawn
// and the received voices' 20-ms frames filled for missing audio; on the link, the media
// packets lost on their way to the app, those of them rebuilt by FEC, re-sent on the app's NACK
// and lost for good, and the bitrate the congestion controller last gave our camera ("not
// settled" while no transport feedback reached it: the figure is then its start value) (the
// media stack's own process-wide counters).
//
// Main-thread-only: the driver's step observer and a main-loop timer call it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/quartz/Image.h"

class TourRecorder {
public:
    // The media stack's process-wide counters at one moment.
    struct MediaCounts {
        uint64_t framesEncoded = 0;
        uint64_t framesReceived = 0;
        uint64_t framesDrawn = 0;
        uint64_t audioMissingFrames = 0;
        uint64_t packetsLostForGood = 0;
        uint64_t packetsRepairedByFec = 0;
        uint64_t packetsResentOnNack = 0;
        uint32_t cameraTargetBitrate = 0;  // bits a second
        uint64_t cameraFeedbacks = 0;      // transport feedbacks that reached the controller
    };

    // Checks that folder can be written (made when missing) before anything starts; false with
    // *why otherwise. Old pictures and pages of an earlier run in it are removed.
    static bool Prepare(const std::string& folder, std::string* why);

    TourRecorder(std::string folder, zmplatform::MainLoop& loop);
    ~TourRecorder();

    // One script line has run (the driver's step observer).
    void step(const std::string& line, bool ok, const std::string& output, const std::string& error);
    // Writes the pages, the contact sheet and the summary; prints the summary on out. The
    // status is the script's.
    void finish(int status, FILE* out);

private:
    struct Step {
        std::string line;
        bool ok = true;
        std::string output;
        std::string error;
        int picture = -1;  // index into m_pictures of the screen after the step
        bool newPicture = false;
        double atMs = 0;
    };
    struct Picture {
        std::string file;
        zmplatform::Bitmap thumbnail;
    };

    void sample();
    double sinceLaunchMs() const;
    static double CpuSeconds();

    std::string m_folder;
    zmplatform::MainLoop& m_loop;
    zmplatform::LoopTimerId m_timer = 0;
    std::chrono::steady_clock::time_point m_launch;
    std::vector<Step> m_steps;
    std::vector<Picture> m_pictures;
    std::string m_screen;      // the last screen's signature
    std::string m_writeError;  // the first picture that could not be written
    double m_meetingAtMs = -1;
    double m_firstFrameAtMs = -1;
    bool m_inMeeting = false;
    double m_meetingCpuStart = 0;
    std::chrono::steady_clock::time_point m_meetingWallStart;
    double m_meetingCpu = 0;      // CPU seconds while the meeting screen was shown
    double m_meetingSeconds = 0;  // wall seconds of it
};
