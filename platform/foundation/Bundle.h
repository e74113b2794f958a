// A bundle: a folder of resources the application ships (configuration files, property lists,
// images, string tables in "<language>.lproj" folders), possibly holding nested bundles
// ("Emoticons.bundle").
//
// The main bundle's folder is the one given on the command line ("--bundle-dir <folder>" or
// "--bundle-dir=<folder>", see setMainPathFromArguments), else $ZM_BUNDLE_DIR, else the folder
// of the program.
//
// Resources: pathForResource looks for "<name>.<type>" (or "<name>" for an empty type) in the
// subfolder given, first in the bundle's folder, then in its language folders by preference
// (see localizations). A name, type or subfolder with a ".." component is refused.
//
// Strings: localizedString(key, table) looks the key up in "<table>.strings" of the language
// folders in this order: each preferred language (Locale.h), tried whole and then with its
// last subtags dropped ("zh-Hans-CN", "zh-Hans", "zh"), then "Base" and "en", then the
// bundle's own folder (so a bundle made of a language folder finds its tables). The key
// itself is the answer when no table has it. Tables are read once per bundle; one that does
// not parse is logged on the console and counts as empty.
//
// Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/StringsFile.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

class Bundle {
public:
    // The application's bundle (its folder is decided on first use).
    static Bundle& main();
    // Takes "--bundle-dir" from the command line for main(); call before its first use.
    // Returns false when the option is there without a folder.
    static bool setMainPathFromArguments(int argc, const char* const* argv);

    explicit Bundle(std::string path, std::vector<std::string> preferredLanguages = {});
    // A bundle of the folder at path; nullopt when it is not a folder.
    static std::optional<Bundle> withPath(const std::string& path);

    Bundle(const Bundle& other) : Bundle(other.m_path, other.m_languages) {}

    const std::string& path() const { return m_path; }

    // The resource's path; "" when it does not exist or a part names "..".
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& subfolder = std::string()) const;
    // The text for key in table ("Localizable" by default), or key.
    std::string localizedString(const std::string& key, const std::string& table = "Localizable") const;
    // The language folders this bundle has ("en", "zh-Hans"), sorted.
    std::vector<std::string> localizations() const;
    // The language folders localizedString reads, in order ("" is the bundle's own folder).
    std::vector<std::string> lookupOrder() const;
    // "Info.plist" of the bundle's folder (an empty dictionary without one).
    const Value& infoDictionary() const;

private:
    const StringsTable& table(const std::string& language, const std::string& name) const;

    std::string m_path;
    std::vector<std::string> m_languages;  // preferred languages; empty: Locale's at each lookup
    mutable std::mutex m_mutex;
    mutable std::map<std::string, StringsTable> m_tables;  // by "<language>/<table>"
    mutable std::optional<Value> m_info;
};

}  // namespace zmplatform
