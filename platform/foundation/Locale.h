// The user's languages, most preferred first, as BCP 47 tags ("en-GB", "zh-Hans-CN").
//
// From $ZM_PREFERRED_LANGUAGES (tags separated by commas or colons) when set, else from the
// locale variables: $LANGUAGE (a colon-separated list), then the first set of $LC_ALL,
// $LC_MESSAGES and $LANG. Locale names are turned into tags: codeset and modifier dropped,
// "_" to "-", Chinese of CN and SG as "zh-Hans-", of TW, HK and MO as "zh-Hant-", "C" and
// "POSIX" as "en". Repeats are dropped; with nothing set the list is {"en"}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zmplatform {

class Locale {
public:
    static std::vector<std::string> preferredLanguages();
    // One locale name or tag as a tag; "" for an empty name.
    static std::string languageTag(std::string_view name);
};

}  // namespace zmplatform
