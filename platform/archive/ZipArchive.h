// Zip archives of folders, over minizip.
//
// zipFolder stores every regular file below folder in a new archive at zipPath (replacing a
// file there), each entry named by its path relative to folder with "/" between the parts, in
// name order, deflated. Links and other non-regular entries are skipped, so an archive never
// reaches outside the folder. Thread-safe: nothing is shared between calls.
#pragma once

#include <string>
#include <vector>

namespace zmplatform {

class ZipArchive {
public:
    // True when the archive was written whole; on failure no archive is left at zipPath.
    static bool zipFolder(const std::string& folder, const std::string& zipPath);
    // The entry names of an archive in their stored order (empty when it cannot be read).
    static std::vector<std::string> entryNames(const std::string& zipPath);
    // The content of one entry; false when the archive or the entry cannot be read.
    static bool readEntry(const std::string& zipPath, const std::string& name, std::string* content);
};

}  // namespace zmplatform
