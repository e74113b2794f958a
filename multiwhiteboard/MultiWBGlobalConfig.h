// The whiteboard's fixed settings: the six background colours (0x00BBGGRR), the rotation step,
// the file kinds a board opens with their filter text, and the splitting of file paths.
// Stateless; the extension sets are filled once, before first use, and only read afterwards.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace multiwhiteboard {

// Lower-case extensions without the dot.
extern const std::set<std::string> g_const_surpport_pic_file_ext;
extern const std::set<std::string> g_const_surpport_wwb_file_ext;
extern const std::set<std::string> g_const_surpport_web_file_ext;

enum WBSurpportFile : uint32_t {
    WB_SURPPORT_WEB = 1,
    WB_SURPPORT_PICTURE = 2,
    WB_SURPPORT_WWB = 4,
};

// True and the colour of index 0..5; false, colour unchanged, otherwise.
bool GetBkColorByIndex(int index, uint32_t* color);
// True and the first index of the colour; false when no index has it.
bool GetIndexByBkColor(uint32_t color, int* index);

// Removes the folder and everything below it. Symbolic links below it are removed, never
// followed, and there is no limit on the length of the paths below it.
void Del_dir(const char* path);

class MultiWBGlobalConfig {
public:
    static bool GetBkColorByIndex(int index, uint32_t* color) { return multiwhiteboard::GetBkColorByIndex(index, color); }
    static bool GetIndexByBkColor(uint32_t color, int* index) { return multiwhiteboard::GetIndexByBkColor(color, index); }
    static int GetAngle() { return 90; }

    // Splits a path at its last "/" and its last ".": the folder with its "/" (empty without
    // one), the title and the extension. False, outputs unchanged, when the path has no ".".
    // When the last "." lies before the last "/", the title is everything after the "/" and
    // the extension still starts after the ".".
    static bool GetFilePathInfo(const std::string& path, std::string* dir, std::string* title, std::string* ext);
    // The text after the last "." (all of it without one), lower-cased.
    static std::string GetFileExtName(const std::string& path);
    static bool IsSurpportPictureFile(const std::string& path);
    static bool IsSurpportWWBFile(const std::string& path);
    static bool IsSurpportWebFile(const std::string& path);
    // The extensions of the kinds in `kinds` (web, picture, board file in this order), each
    // followed by ";".
    static void GetSurpportFile(uint32_t kinds, std::string* filter);
};

}  // namespace multiwhiteboard
