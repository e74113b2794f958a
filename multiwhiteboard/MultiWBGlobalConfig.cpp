#include "multiwhiteboard/MultiWBGlobalConfig.h"

#include "framecore/base/WDirectory.h"
#include "framecore/base/WTextConv.h"

namespace multiwhiteboard {

const std::set<std::string> g_const_surpport_pic_file_ext = {"bmp", "jpg", "jpeg", "png", "ico",
                                                             "gif", "cur", "emf", "wmf"};
const std::set<std::string> g_const_surpport_wwb_file_ext;
const std::set<std::string> g_const_surpport_web_file_ext;

namespace {
constexpr uint32_t kBkColors[6] = {0xFFFFFF, 0xEBFAE6, 0xEBFAFA, 0xFAF3E1, 0xFAEBFA, 0x000000};

bool InSet(const std::set<std::string>& set, const std::string& path) {
    return set.count(MultiWBGlobalConfig::GetFileExtName(path)) != 0;
}
}  // namespace

bool GetBkColorByIndex(int index, uint32_t* color) {
    if (index < 0 || index >= 6) return false;
    if (color) *color = kBkColors[index];
    return true;
}

bool GetIndexByBkColor(uint32_t color, int* index) {
    for (int i = 0; i < 6; i++) {
        if (kBkColors[i] == color) {
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

void Del_dir(const char* path) {
    if (path == nullptr || *path == '\0') return;
    WBASELIB::WRemoveDirectoryEx(path);
}

bool MultiWBGlobalConfig::GetFilePathInfo(const std::string& path, std::string* dir, std::string* title,
                                          std::string* ext) {
    const size_t d = path.rfind('.');
    if (d == std::string::npos) return false;
    const size_t s = path.rfind('/');
    const size_t titleFrom = s == std::string::npos ? 0 : s + 1;
    if (dir) *dir = s == std::string::npos ? std::string() : path.substr(0, s + 1);
    if (ext) *ext = path.substr(d + 1);
    if (title) {
        *title = (s != std::string::npos && d < s) ? path.substr(titleFrom) : path.substr(titleFrom, d - titleFrom);
    }
    return true;
}

std::string MultiWBGlobalConfig::GetFileExtName(const std::string& path) {
    const size_t d = path.rfind('.');
    std::string ext = d == std::string::npos ? path : path.substr(d + 1);
    WBASELIB::_strlwr(ext.data());
    return ext;
}

bool MultiWBGlobalConfig::IsSurpportPictureFile(const std::string& path) {
    return InSet(g_const_surpport_pic_file_ext, path);
}
bool MultiWBGlobalConfig::IsSurpportWWBFile(const std::string& path) { return InSet(g_const_surpport_wwb_file_ext, path); }
bool MultiWBGlobalConfig::IsSurpportWebFile(const std::string& path) { return InSet(g_const_surpport_web_file_ext, path); }

void MultiWBGlobalConfig::GetSurpportFile(uint32_t kinds, std::string* filter) {
    if (filter == nullptr) return;
    filter->clear();
    const std::pair<uint32_t, const std::set<std::string>*> order[] = {
        {WB_SURPPORT_WEB, &g_const_surpport_web_file_ext},
        {WB_SURPPORT_PICTURE, &g_const_surpport_pic_file_ext},
        {WB_SURPPORT_WWB, &g_const_surpport_wwb_file_ext}};
    for (const auto& [bit, set] : order) {
        if ((kinds & bit) == 0) continue;
        for (const std::string& ext : *set) *filter += ext + ";";
    }
}

}  // namespace multiwhiteboard
