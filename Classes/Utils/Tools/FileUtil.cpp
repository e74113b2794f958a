#include "Classes/Utils/Tools/FileUtil.h"

#include <filesystem>
#include <vector>

#include "platform/foundation/FileLocations.h"

namespace FileUtil {

std::optional<std::string> rootFolder() {
    const std::string folder = zmplatform::DocumentsDirectory() + "/whiteboard";
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return folder;
    return std::nullopt;
}

std::string formatGuidString(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 11) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() < 11)
        return std::string();
    return "{" + parts[0] + "-" + parts[1] + "-" + parts[2] + "-" + parts[3] + parts[4] + "-" + parts[5] + parts[6] +
           parts[7] + parts[8] + parts[9] + parts[10] + "}";
}

}  // namespace FileUtil
