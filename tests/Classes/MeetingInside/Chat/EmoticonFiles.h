// Emoticon sets written into a test's folder: "Emoticons.bundle" with its "emoticons.plist"
// naming package "p" and that package's Info.plist listing the given emoticons (no images
// unless asked for), made the package's bundle for the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Classes/MeetingInside/Chat/EmoticonPackage.h"

namespace chattest {

struct EmoticonSpec {
    std::string name;
    std::string lenght;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string PlistOf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "</plist>\n";
}

// n emoticons named A, B, ..., Z, AA, AB, ... with codes 1, 2, 3, ...
inline std::vector<EmoticonSpec> Numbered(size_t n) {
    std::vector<EmoticonSpec> out;
    for (size_t i = 0; i < n; ++i) {
        std::string name;
        for (size_t k = i + 1; k > 0; k = (k - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (k - 1) % 26));
        out.push_back({name, std::to_string(i + 1)});
    }
    return out;
}

// The set at <folder>/Emoticons.bundle, made the package's bundle; images copied from
// imageFrom (a PNG) when given.
inline std::string WriteEmoticonSet(const std::filesystem::path& folder, const std::vector<EmoticonSpec>& set,
                                    const std::string& imageFrom = {}) {
    const std::filesystem::path bundle = folder / "Emoticons.bundle";
    std::filesystem::create_directories(bundle / "p");
    WriteText(bundle / "emoticons.plist",
              PlistOf("<dict><key>packages</key><array><dict><key>id</key><string>p</string></dict></array></dict>\n"));
    std::string items;
    for (const EmoticonSpec& e : set) {
        items += "<dict><key>name</key><string>" + e.name + "</string><key>png</key><string>" + e.name +
                 ".png</string><key>lenght</key><string>" + e.lenght + "</string></dict>\n";
        if (!imageFrom.empty())
            std::filesystem::copy_file(imageFrom, bundle / "p" / (e.name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    WriteText(bundle / "p" / "Info.plist", PlistOf("<dict><key>emoticons</key><array>\n" + items + "</array></dict>\n"));
    EmoticonPackage::setBundlePath(bundle.string());
    return bundle.string();
}

}  // namespace chattest
