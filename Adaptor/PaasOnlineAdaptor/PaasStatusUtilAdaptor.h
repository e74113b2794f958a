// The presence status texts that terminals publish with their presence: the decimal text of a
// bit mask of commonutil::PaasOnlineStatus values ("1": in a meeting; "": no status). Texts of
// other terminals come from the network: reading one that is not a non-negative number in range
// answers NO.
#pragma once

#include <cstdint>
#include <string>

class PaasStatusUtilAdaptor {
public:
    // YES when the text's number is not negative and shares a bit with status; NO for an empty
    // text, one that does not start with a decimal number, or one out of range.
    static bool existWithCustomInfo(const std::string& customInfo, uint64_t status);
    // Sets *customInfo to the decimal text of status alone (its former content is not merged
    // in). NO for a null target.
    static bool makeWithStatus(uint64_t status, std::string* customInfo);
    // Makes nothing: NO, the text untouched.
    static bool makeForPrivateWithStatus(uint64_t status, std::string* customInfo);
    // The helpers yield an empty text, which never replaces an app-side text: YES, the text
    // untouched (NO for a null target).
    static bool removeWithStatus(uint64_t status, std::string* customInfo);
    static bool removeForPrivateWithStatus(uint64_t status, std::string* customInfo);
};
