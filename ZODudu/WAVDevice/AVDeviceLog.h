// The AV device module's log: one logger of the framework's log centre, "ZMAVDev", bound at the
// module's first component creation and released when the module unloads. Every line of the
// module is written at level 2 (trace), with its source file and line, and only while the
// logger's level is 2 or lower; before the logger is bound and after it is released lines are
// dropped. The video, audio engine and audio filter modules get AVDevice_LogPrint as their log
// hook.
//
// Any thread may log. Binding and releasing serialise on one lock of this module, taken before
// the framework's binding lock (framecore/framework/log/LogBindings.h); nothing is called out
// under it but the framework's binding functions.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/log/ZbLog.h"

namespace av_device {

// The module's binding; both null until bound, and again after release.
extern std::atomic<ZbMeeting::ILogMgr*> g_avdev_log_mgr;
extern std::atomic<int64_t> g_avdev_logger_id;

// Registers "ZMAVDev" (file mode) with the factory's log centre unless it is bound already
// (S_OK then); otherwise what FWInitZBLogger2 answers.
HRESULT AVDevice_InitLog(IComponentFactory* factory);
// Gives the logger back; nothing when it is not bound.
void AVDevice_ReleaseLog();

}  // namespace av_device

// The module's printf-style log function: formats into 1024 bytes (longer text is cut to 1023
// characters) and writes it at level 2 from `file` and `line`.
void AVDevice_LogPrint(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// One line of the module's own code; `source` is the source's path under the tree without
// extension, such as "ZODudu/WAVDevice/AVEnv".
#define AVDEV_LOG(source, ...) ::AVDevice_LogPrint((source), __LINE__, __VA_ARGS__)
