// Text helpers of the fuzz targets that read a script out of their input.
#pragma once

#include <string>
#include <vector>

namespace zmfuzz {

// The pieces of text between the separators (empty pieces included; at least one piece).
inline std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t cut = text.find(separator, at);
        out.push_back(text.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (cut == std::string::npos) return out;
        at = cut + separator.size();
    }
}

}  // namespace zmfuzz
