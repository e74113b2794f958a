#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cstdlib>

namespace zmplatform {

namespace {

std::vector<std::string_view> SplitLanguageList(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void AddLanguages(std::vector<std::string>& out, std::string_view list, std::string_view separators) {
    for (std::string_view name : SplitLanguageList(list, separators)) {
        std::string tag = Locale::languageTag(name);
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end())
            out.push_back(std::move(tag));
    }
}

const char* LocaleVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::string Locale::languageTag(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty())
        return std::string();
    if (name == "C" || name == "POSIX")
        return "en";
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    const size_t dash = tag.find('-');
    if (dash == std::string::npos || tag.compare(0, dash, "zh") != 0)
        return tag;
    const std::string region = tag.substr(dash + 1);
    if (region == "CN" || region == "SG")
        return "zh-Hans-" + region;
    if (region == "TW" || region == "HK" || region == "MO")
        return "zh-Hant-" + region;
    return tag;
}

std::vector<std::string> Locale::preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* preferred = LocaleVariable("ZM_PREFERRED_LANGUAGES")) {
        AddLanguages(languages, preferred, ", :");
    } else {
        if (const char* list = LocaleVariable("LANGUAGE"))
            AddLanguages(languages, list, ":");
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = LocaleVariable(name)) {
                AddLanguages(languages, value, "");
                break;
            }
        }
    }
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

}  // namespace zmplatform
