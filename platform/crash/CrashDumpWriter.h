// The crash-dump writer: fatal-signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) that
// write a small dump of the crash into the dump folder, then let the signal end the process as
// it would have without them. The writer never uploads anything itself: the start-up crash
// upload of the next launch sends what it finds there.
//
// A dump is a text file "<seconds>-<pid>-<signal>.dmp": "signal <n>", "address 0x<hex>" (the
// faulting address) and the backtrace frames, one a line. The handler uses only calls that are
// safe in a signal handler (the path is prepared by start; backtrace's library is loaded
// there too).
//
// start and stop belong to one thread (the main thread at launch and exit); the handlers run
// on whichever thread faults.
#pragma once

#include <string>

namespace zmplatform {

class CrashDumpWriter {
public:
    // The default dump folder: the caches folder's "CrashDumps".
    static std::string defaultDumpFolder();
    // Installs the handlers writing into folder (made when missing); false when the folder
    // cannot be made. Starting again replaces the folder.
    static bool start(const std::string& folder = defaultDumpFolder());
    // Puts back the handlers that were there before start.
    static void stop();
    static bool running();
};

}  // namespace zmplatform
