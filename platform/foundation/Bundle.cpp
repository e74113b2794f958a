#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/Console.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"

namespace zmplatform {

namespace {

std::string& MainBundlePathFromArguments() {
    static std::string path;
    return path;
}

bool HasParentComponent(const std::string& part) {
    size_t start = 0;
    while (start <= part.size()) {
        size_t end = part.find('/', start);
        if (end == std::string::npos)
            end = part.size();
        if (part.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string ProgramFolder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

}  // namespace

bool Bundle::setMainPathFromArguments(int argc, const char* const* argv) {
    const std::string option = "--bundle-dir";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == option) {
            if (i + 1 == argc)
                return false;
            MainBundlePathFromArguments() = argv[i + 1];
            return true;
        }
        if (arg.compare(0, option.size() + 1, option + "=") == 0) {
            MainBundlePathFromArguments() = arg.substr(option.size() + 1);
            return !MainBundlePathFromArguments().empty();
        }
    }
    return true;
}

Bundle& Bundle::main() {
    static Bundle* bundle = [] {
        std::string path = MainBundlePathFromArguments();
        if (path.empty()) {
            const char* env = std::getenv("ZM_BUNDLE_DIR");
            path = env && *env ? env : ProgramFolder();
        }
        return new Bundle(path);
    }();
    return *bundle;
}

Bundle::Bundle(std::string path, std::vector<std::string> preferredLanguages)
    : m_path(std::move(path)), m_languages(std::move(preferredLanguages)) {
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
}

std::optional<Bundle> Bundle::withPath(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path, error))
        return std::nullopt;
    return Bundle(path);
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_path, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".lproj") == 0 && entry.is_directory(error))
            found.push_back(name.substr(0, name.size() - 6));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> Bundle::lookupOrder() const {
    const std::vector<std::string> available = localizations();
    std::vector<std::string> order;
    auto add = [&](const std::string& language) {
        if (std::find(available.begin(), available.end(), language) != available.end() &&
            std::find(order.begin(), order.end(), language) == order.end())
            order.push_back(language);
    };
    for (std::string language : m_languages.empty() ? Locale::preferredLanguages() : m_languages) {
        for (;;) {
            add(language);
            const size_t dash = language.rfind('-');
            if (dash == std::string::npos)
                break;
            language.resize(dash);
        }
    }
    add("Base");
    add("en");
    order.push_back("");
    return order;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& subfolder) const {
    if (name.empty() || HasParentComponent(name) || HasParentComponent(type) || HasParentComponent(subfolder))
        return std::string();
    std::string relative = subfolder.empty() ? std::string() : subfolder + "/";
    relative += type.empty() ? name : name + "." + type;
    std::string candidate = m_path + "/" + relative;
    if (IsFile(candidate))
        return candidate;
    for (const std::string& language : lookupOrder()) {
        if (language.empty())
            continue;
        candidate = m_path + "/" + language + ".lproj/" + relative;
        if (IsFile(candidate))
            return candidate;
    }
    return std::string();
}

const StringsTable& Bundle::table(const std::string& language, const std::string& name) const {
    const std::string cacheKey = language + "/" + name;
    auto it = m_tables.find(cacheKey);
    if (it != m_tables.end())
        return it->second;
    StringsTable& table = m_tables[cacheKey];
    const std::string file =
        m_path + "/" + (language.empty() ? std::string() : language + ".lproj/") + name + ".strings";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return table;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Error error;
    if (std::optional<StringsTable> parsed = ParseStringsFile(bytes.str(), &error))
        table = std::move(*parsed);
    else
        ConsoleWrite("string table " + file + " is not used: " + error.localizedDescription());
    return table;
}

std::string Bundle::localizedString(const std::string& key, const std::string& tableName) const {
    if (HasParentComponent(tableName))
        return key;
    const std::vector<std::string> order = lookupOrder();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& language : order) {
        const StringsTable& strings = table(language, tableName.empty() ? "Localizable" : tableName);
        auto it = strings.find(key);
        if (it != strings.end())
            return it->second;
    }
    return key;
}

const Value& Bundle::infoDictionary() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_info)
        return *m_info;
    m_info.emplace(Value::Dict());
    const std::string file = m_path + "/Info.plist";
    if (!IsFile(file))
        return *m_info;
    Error error;
    std::optional<Value> info = PropertyList::readFile(file, &error);
    if (!info)
        ConsoleWrite("bundle information " + file + " is not used: " + error.localizedDescription());
    else if (info->type() == Value::Type::Dict)
        *m_info = std::move(*info);
    return *m_info;
}

}  // namespace zmplatform
