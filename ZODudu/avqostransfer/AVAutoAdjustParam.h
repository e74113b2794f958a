// The thresholds of a "good" and a "bad" network condition for audio and for video, which the
// media server uses to adjust a stream by itself. They start from built-in defaults and are read
// over from the file "qos.data" in the documents folder:
//
//   <root>
//     <audio|video>
//       <autoadjust>1</autoadjust>
//       <goodcond><fecplr/><plr/><bovr/><bfecplr/><bplr/><goodcount/><cpu/><upscale/></goodcond>
//       <badcond><bovr/><badcount/><downscale/></badcond>
//     </audio|video>
//   </root>
//
// Every element is optional: a missing one leaves its value as it was; a number the XML element
// readers cannot read reads as 0. Nothing writes the file.
//
// Two copies of the values exist, each with its own static members: the media processor's
// (wmultiavmp::CAVAutoAdjustParam, read by its senders) and the QoS service's
// (avqos_transfer::CAVAutoAdjustParam, which only logs them). Both are TAVAutoAdjustParam
// over the logger the copy writes to and the level of its lines. The starters call InitParam
// and then LoadParam; nothing locks: readers only read.
#pragma once

#include <string>

#include "ZODudu/avqostransfer/ModuleLog.h"

namespace avqos_transfer {

// Loss rates in percent, counts in state periods; cpu, upscale and downscale are loaded and
// logged only.
struct AVGoodCond {
    int fecplr = 0;
    int plr = 0;
    int bovr = 0;
    int bfecplr = 0;
    int bplr = 0;
    int goodcount = 0;
    int cpu = 0;
    double upscale = 0;
};

struct AVBadCond {
    int bovr = 0;
    int badcount = 0;
    double downscale = 0;
};

// One media type's values.
struct AVAutoAdjustSet {
    int& autoAdjust;
    AVGoodCond& good;
    AVBadCond& bad;
};

// The defaults of audio or video.
void SetAutoAdjustDefaults(bool video, AVAutoAdjustSet values);
// Reads the file at path over the values; false, nothing changed, when it is missing,
// unreadable, malformed or has no root element.
bool ReadAutoAdjustFile(const std::string& path, AVAutoAdjustSet audio, AVAutoAdjustSet video);
// Logs both sets with the InitParam (init true) or LoadParam lines.
void LogAutoAdjust(const LogBinding& log, int level, bool init, AVAutoAdjustSet audio, AVAutoAdjustSet video);
// The documents folder followed by "qos.data".
std::string AutoAdjustFilePath();

// One copy of the values, logging to Log at Level.
template <const LogBinding& Log, int Level>
class TAVAutoAdjustParam {
public:
    // Sets the defaults once per process and copy.
    static void InitParam() {
        if (m_bInitialized) return;
        m_bInitialized = true;
        SetAutoAdjustDefaults(false, Audio());
        SetAutoAdjustDefaults(true, Video());
        LogAutoAdjust(Log, Level, true, Audio(), Video());
    }
    // Reads "qos.data" over the current values; a missing or unreadable file changes nothing
    // and logs nothing.
    static void LoadParam() {
        if (ReadAutoAdjustFile(AutoAdjustFilePath(), Audio(), Video()))
            LogAutoAdjust(Log, Level, false, Audio(), Video());
    }

    static inline bool m_bInitialized = false;
    static inline int m_nAudioAutoAdjust = 1;
    static inline int m_nVideoAutoAdjust = 1;
    static inline AVGoodCond m_AudioGoodCond;
    static inline AVGoodCond m_VideoGoodCond;
    static inline AVBadCond m_AudioBadCond;
    static inline AVBadCond m_VideoBadCond;

private:
    static AVAutoAdjustSet Audio() { return {m_nAudioAutoAdjust, m_AudioGoodCond, m_AudioBadCond}; }
    static AVAutoAdjustSet Video() { return {m_nVideoAutoAdjust, m_VideoGoodCond, m_VideoBadCond}; }
};

// The QoS service's copy, started by the QoS manager; logs to the QoS logger.
using CAVAutoAdjustParam = TAVAutoAdjustParam<g_qosLog, ZbMeeting::ZBLOG_INFO>;

}  // namespace avqos_transfer
