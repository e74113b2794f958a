// Reads arbitrary bytes as the log configuration file ("LogConfig.xml") and asks for the
// levels it sets.
#include <cstddef>
#include <cstdint>

#include "framecore/framework/log/LogCenter.h"
#include "fuzz/support/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::MemoryFile file;
    static LogCenter* center = [] {
        auto* c = new LogCenter(nullptr, nullptr);
        c->Init(file.Path(), nullptr, true);
        return c;
    }();
    file.Hold(data, size);
    if (!center->ReadLogCfgFile()) return 0;
    ZbMeeting::LogLevel level;
    for (const char* name : {"FrameCore", "Network", "ZMNet", "ZMDeskTop", "a"}) (void)center->GetConfiguredLevel(name, &level);
    center->CheckLogConfig();
    return 0;
}
