// The folder of saved whiteboards and the text form of a whiteboard identifier.
#pragma once

#include <optional>
#include <string>

namespace FileUtil {

// "<Documents>/whiteboard" when it exists and is a folder; nullopt otherwise (never made here).
std::optional<std::string> rootFolder();

// "a,b,c,d,e,f,g,h,i,j,k" (at least eleven parts, later ones ignored) as
// "{a-b-c-de-fghijk}"; "" for ten parts or fewer. The parts are copied as they are.
std::string formatGuidString(const std::string& text);

}  // namespace FileUtil
