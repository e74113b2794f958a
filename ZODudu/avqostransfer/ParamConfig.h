// The QoS client parameters kept in "QosCfg.xml" in the documents folder, so that each new
// sending stream starts where the last one of its kind ended:
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <root><ALostDuration>80</ALostDuration><VLostDuration>80</VLostDuration>
//         <ARScale>0.750</ARScale><VRScale>0.250</VRScale></root>
//
// One set per process. Locks: m_lock guards the values and is taken by every operation;
// m_saveLock is held by SaveParam from taking its copy of the values until the file is written,
// so that saves from several threads reach the file in the order they read memory and the last
// one leaves the file as memory is. Order: m_saveLock, then m_lock. Neither is held while
// anything outside this class is called, other than the file and log functions.
#pragma once

#include <string>

#include "framecore/base/WLock.h"

namespace avqos_transfer {

// The loss-duration figure and redundancy scale an audio ("A") or video ("V") sending client's
// FEC adjustment starts from.
struct QosClientSParam {
    int ALostDuration = 80;
    double ARScale = 0.75;
    int VLostDuration = 80;
    double VRScale = 0.25;
};

class CParamConfig {
public:
    static constexpr const char* kFileName = "QosCfg.xml";

    // The defaults, then whatever of the four values the file holds (not range-corrected). A
    // missing or unreadable file leaves the defaults; a value that is not a number reads as 0,
    // a scale text of more than 64 characters is passed over.
    static void LoadParam();
    // Corrects each value outside its range to its default (in memory too): durations 20 to 640,
    // ARScale 0 to 1, VRScale 0 to 0.5; then writes the file whole (a crash leaves the old file or
    // the new one). False when the file could not be written; the values stay in memory.
    static bool SaveParam();
    static void ReadQosClientSParam(QosClientSParam* out);
    // Replaces all four values, then SaveParam.
    static bool WriteQosClientSParam(const QosClientSParam& in);

    // The file's path: the documents folder followed by the file name.
    static std::string FilePath();

private:
    static WBASELIB::WLock m_saveLock;
    static WBASELIB::WLock m_lock;
    static QosClientSParam m_param;
};

}  // namespace avqos_transfer
