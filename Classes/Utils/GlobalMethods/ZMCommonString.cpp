#include "Classes/Utils/GlobalMethods/ZMCommonString.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "Classes/records/AppShell.h"
#include "Classes/records/OEMInfoRecord.h"
#include "platform/foundation/Locale.h"

namespace {

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The leading integer of a text (blanks skipped, an optional sign); 0 without one.
int64_t LeadingInteger(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return 0;
    if (text[at] == '+')
        ++at;
    int64_t value = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

bool IsPlainFolderName(const std::string& code) {
    return !code.empty() && code.find('/') == std::string::npos && code.find('\\') == std::string::npos &&
           code.find("..") == std::string::npos && code.find('\0') == std::string::npos;
}

}  // namespace

ZMCommonString& ZMCommonString::instance() {
    // Kept for the life of the process: a text looked up while the process exits finds it.
    static ZMCommonString* shared = [] {
        auto* made = new ZMCommonString(zmplatform::Bundle::main());
        setCommonStringLookup([made](const std::string& key) { return made->ZMLocalizedString(key); });
        return made;
    }();
    return *shared;
}

ZMCommonString::ZMCommonString(zmplatform::Bundle mainBundle) : m_main(std::move(mainBundle)) {}

std::string ZMCommonString::ZMLocalizedString(const std::string& key) const {
    std::shared_ptr<const zmplatform::Bundle> language;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        language = m_languageBundle;
    }
    if (language)
        return language->localizedString(key);
    return m_main.localizedString(key);
}

std::string ZMCommonString::getCommonStringByKey(const std::string& key) {
    return instance().ZMLocalizedString(key);
}

std::string ZMCommonString::getMessageStringByKey(const std::string& key) {
    return instance().ZMLocalizedString(key);
}

void ZMCommonString::onLanguage(const std::string& code) {
    debugPrint("onLanguage:" + code);
    std::shared_ptr<const zmplatform::Bundle> made;
    if (IsPlainFolderName(code)) {
        const std::string folder = m_main.path() + "/" + code + ".lproj";
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            made = std::make_shared<const zmplatform::Bundle>(folder);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_languageBundle = std::move(made);
}

std::string ZMCommonString::languageBundlePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_languageBundle ? m_languageBundle->path() : std::string();
}

std::string ZMCommonString::getDefaultLanguage() const {
    std::string text = ZMLocalizedString("DefaultLanguage");
    if (!text.empty() && text != "DefaultLanguage")
        return text;
    std::vector<std::string> languages = zmplatform::Locale::preferredLanguages();
    return languages.empty() ? std::string("en") : languages.front();
}

std::string ZMCommonString::errorMessageKey(bool custom, int64_t code) {
    if (custom)
        return "Custom_Error_" + std::to_string(code);
    if (code >= 4097)
        return "Protocol_Error_" + std::to_string(code);
    if (code >= 256)
        return "Client_Error_" + std::to_string(code);
    if (code >= 1)
        return "File_Error_000" + std::to_string(code);
    return "Exeption_Error";
}

std::string ZMCommonString::getErrorMsgStringByErrorCode(bool custom, int64_t code) {
    return getMessageStringByKey(errorMessageKey(custom, code));
}

void ZMCommonString::readOemInfo(tagOEMInfoObj& oem) {
    instance().fillOemInfo(oem);
}

void ZMCommonString::fillOemInfo(tagOEMInfoObj& oem) const {
    oem.sProductName = ZMLocalizedString("ProductName");
    oem.sCopyRight = ZMLocalizedString("CopyRight");
    oem.sCopyRightURL = ZMLocalizedString("CopyRightURL");
    oem.sMainTitle = ZMLocalizedString("MainTitle");
    oem.sHotLine = ZMLocalizedString("HotLine");
    oem.sServiceLink = ZMLocalizedString("ServiceLink");
    oem.sManualFile = ZMLocalizedString("ManualFile");
    oem.sVersion = ZMLocalizedString("Version");
    oem.sAboutInfo = ZMLocalizedString("AboutInfo");
}

bool ZMCommonString::isEnglishLanguage() const {
    return isEnglishLanguageFor(zmplatform::Locale::preferredLanguages());
}

bool ZMCommonString::isEnglishLanguageFor(const std::vector<std::string>& preferredLanguages) {
    if (preferredLanguages.empty())
        return true;
    const std::string& first = preferredLanguages.front();
    for (const char* whole : {"zh-HK", "zh-TW", "zh-Hant", "zh-Hans"})
        if (first == whole)
            return false;
    for (const char* prefix : {"zh-Hant", "yue-Hant", "yue-Hans", "zh-Hans"})
        if (first.starts_with(prefix))
            return false;
    return true;
}

void ZMCommonString::resetLanguageDictionary() {
    std::map<int64_t, LanguageEntry> table;
    for (const std::string& item : SplitText(ZMLocalizedString("LanguageData"), ';')) {
        if (item.empty())
            break;
        std::vector<std::string> parts = SplitText(item, '|');
        if (parts.size() != 3)
            break;
        table[LeadingInteger(parts[2])] = LanguageEntry{parts[1], parts[0]};
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [index, entry] : table)
        m_languageDictionary[index] = std::move(entry);
}

std::map<int64_t, ZMCommonString::LanguageEntry> ZMCommonString::languageDictionary() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_languageDictionary;
}
