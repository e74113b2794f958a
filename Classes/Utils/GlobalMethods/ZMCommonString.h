// The app's localised texts: every user-visible text is looked up here by key.
//
// Lookup: with a language bundle set (onLanguage), the key's entry in that language folder's
// "Localizable.strings"; without one, the main bundle's tables in the device's language order
// (zmplatform::Bundle). A key no table holds gives the key itself.
//
// The shared instance() reads zmplatform::Bundle::main() and, once made, serves the records
// library's getCommonStringByKey (AppShell.h) too.
//
// Locks: m_mutex guards m_languageBundle and m_languageDictionary only; it is never held while a
// table is read or while anything outside this object is called. Lookups may run on any thread;
// language switches are made on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"

class tagOEMInfoObj;

class ZMCommonString {
public:
    // One entry of the selectable-language table.
    struct LanguageEntry {
        std::string lanCodeString;
        std::string lanInfoString;
        bool operator==(const LanguageEntry&) const = default;
    };

    // The shared object over the main bundle (made on the first call).
    static ZMCommonString& instance();

    // An object over mainBundle (tests and tools use their own).
    explicit ZMCommonString(zmplatform::Bundle mainBundle);

    std::string ZMLocalizedString(const std::string& key) const;
    static std::string getCommonStringByKey(const std::string& key);
    static std::string getMessageStringByKey(const std::string& key);

    // Makes "<code>.lproj" of the main bundle the language bundle; a code without such a folder,
    // or one naming another place ("/", "..", empty), leaves none (the device's language serves).
    void onLanguage(const std::string& code);
    void initDefaultLanguage() { onLanguage("en"); }
    // The language bundle's folder; "" without one.
    std::string languageBundlePath() const;
    // The text of "DefaultLanguage" when there is one, else the device's first language.
    std::string getDefaultLanguage() const;

    // The message key of an error code: "Custom_Error_<code>" for a custom code,
    // "Protocol_Error_<code>" from 4097, "Client_Error_<code>" from 256 to 4096,
    // "File_Error_000<code>" from 1 to 255, "Exeption_Error" for 0 and below.
    static std::string errorMessageKey(bool custom, int64_t code);
    // The text of that key (getMessageStringByKey).
    static std::string getErrorMsgStringByErrorCode(bool custom, int64_t code);

    // Fills the nine branding fields of oem from the shared object's texts (a missing key leaves
    // the key itself); the other fields are not touched.
    static void readOemInfo(tagOEMInfoObj& oem);
    // The same from this object's texts.
    void fillOemInfo(tagOEMInfoObj& oem) const;

    // False for a Chinese device language (zmplatform::Locale), true otherwise.
    bool isEnglishLanguage() const;
    // The same test for a given list of preferred languages (true for an empty list).
    static bool isEnglishLanguageFor(const std::vector<std::string>& preferredLanguages);

    // Reads the table of selectable languages from "LanguageData": items "description|code|index"
    // separated by ";"; the first empty or malformed item ends the reading, items before it stay.
    void resetLanguageDictionary();
    std::map<int64_t, LanguageEntry> languageDictionary() const;
    void languageChanged() {}

private:
    zmplatform::Bundle m_main;
    mutable std::mutex m_mutex;
    std::shared_ptr<const zmplatform::Bundle> m_languageBundle;
    std::map<int64_t, LanguageEntry> m_languageDictionary;
};
