// A tiny program that shows how logging is set up and where the files go.
//
//   logdemo [folder] [level] [--masked]
//
// Writes "<folder>/LogConfig.xml" with the level for the logger "Demo" (1 info ... 5 fatal,
// default 2), starts the log centre with it, writes one line per level and prints the files.
// Without --masked the files are plain text (as in a server run); a client run masks every
// byte with the key 0x6B, which --masked shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/LogWriters.h"

int main(int argc, char** argv) {
    std::string folder = "logdemo-out";
    int level = 2;
    bool masked = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--masked") == 0) {
            masked = true;
        } else if (positional == 0) {
            folder = argv[i];
            ++positional;
        } else {
            level = std::atoi(argv[i]);
            ++positional;
        }
    }
    folder = std::filesystem::absolute(folder).string();
    std::filesystem::create_directories(folder);
    const std::string config = folder + "/LogConfig.xml";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<LogList>\n  <Log Name=\"Demo\" Level=\"" << level
                          << "\"/>\n</LogList>\n";

    LogCenter center(nullptr, nullptr);
    center.Init(config.c_str(), folder.c_str(), /*serverRun=*/!masked);
    const int64_t id = center.RegisterLogger("Demo", ZbMeeting::ZBLOG_MODE_FILE | ZbMeeting::ZBLOG_MODE_CONSOLE,
                                             ZbMeeting::ZBLOG_TRACE, nullptr);
    ZbMeeting::ILogMgr* mgr = center.GetLogMgr();
    mgr->SetGlobalIdentity("logdemo");

    const char* names[] = {"", "info", "trace", "warning", "error", "fatal"};
    for (int lv = ZbMeeting::ZBLOG_INFO; lv <= ZbMeeting::ZBLOG_FATAL; ++lv)
        ZBLOG(mgr, id, lv, "a %s line (level %d); the logger's level is %d\n", names[lv], lv, mgr->GetLogLevel(id));

    center.UnregisterLogger(id);   // drains the logger's queue
    center.Uninit();

    std::printf("\nLevel %d configured in %s\nLog files:\n", level, config.c_str());
    for (auto& e : std::filesystem::recursive_directory_iterator(folder + "/log")) {
        if (!e.is_regular_file()) continue;
        std::printf("  %s\n", e.path().c_str());
        if (masked) {
            std::ifstream in(e.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ZbMeeting::XorLogText(bytes.data(), bytes.size());
            std::printf("  unmasked:\n%s", bytes.c_str());
        }
    }
    return 0;
}
