// Where the application keeps its files on this machine.
//
// The data folder is $ZM_DATA_DIR when set, else "$XDG_DATA_HOME/zmeeting", else
// "$HOME/.local/share/zmeeting". The documents folder ("Documents") and the caches folder
// ("Caches") are inside it. None of them is created here.
#pragma once

#include <string>

namespace zmplatform {

std::string DataDirectory();
std::string DocumentsDirectory();
std::string CachesDirectory();

// Creates path and the folders above it that are missing; true when it is a folder afterwards.
bool CreateDirectories(const std::string& path);

}  // namespace zmplatform
