// Reads arbitrary bytes as the shipped client configuration ("config.xml"), then as the
// client configuration store ("configData.xml"), and saves the store again: what was read from
// any input must be written as a file that reads back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tinyxml.h>

#include "framecore/base/WDirectory.h"
#include "fuzz/support/FuzzFile.h"
#include "meetingcore/core/ConfConfig.h"

namespace {

// A data folder on a memory file system where there is one: the store is written at every run.
// It holds a config.xml of its own for the store's run, so that the input's custom parameters
// never steer the store into another folder.
std::string FuzzDataFolder() {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string folder = base + "/zm-fuzz-config-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "config.xml") << "<root><DefaultServerList><Server>s</Server></DefaultServerList></root>";
    ::setenv("ZM_DOCUMENTS_DIR", (folder + "docs").c_str(), 1);
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::MemoryFile file;
    static const std::string folder = FuzzDataFolder();
    file.Hold(data, size);
    std::filesystem::remove(folder + "configData.secrets");  // each run starts without secrets

    CConfConfig shipped;
    shipped.SetConfigInfo(file.Path(), folder.c_str());
    if (shipped.LoadClientConfig()) {
        RoomConfig room;
        shipped.AdjustByRoomConfig(room);
        std::string value;
        shipped.ReadAppCustomParam("UserDataDirName", value);
    }

    CConfConfig config;
    config.SetConfigInfo((folder + "config.xml").c_str(), folder.c_str());
    {
        std::ofstream store(folder + "configData.xml", std::ios::binary | std::ios::trunc);
        store.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    config.LoadUserConfig();
    VideoParam video;
    config.ReadVideoParam(video, 9);
    RoomConfig room;
    config.AdjustByRoomConfig(room);
    config.SaveConfig();

    TiXmlDocument written;
    FILE* saved = WBASELIB::OpenRegularFile((folder + "configData.xml").c_str());
    if (saved == nullptr || !written.LoadFile(saved, TIXML_ENCODING_UTF8) || written.FirstChildElement("Root") == nullptr)
        std::abort();  // the store was written as a file that does not read back
    std::fclose(saved);
    return 0;
}
