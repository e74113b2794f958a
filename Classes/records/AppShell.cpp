#include "Classes/records/AppShell.h"

#include <mutex>
#include <utility>

#include "platform/Console.h"
#include "platform/foundation/Bundle.h"

void debugPrint(std::string_view text, const SourceLocation& where) {
    std::string_view file = where.fileName ? where.fileName : "";
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::string entry = "\n\n\n<";
    entry.append(file);
    entry += " | line:" + std::to_string(where.line) + " | method:";
    entry += where.functionName ? where.functionName : "";
    entry += "> Print: ";
    entry.append(text);
    entry += "\n\n\n";
    zmplatform::ConsoleWrite(entry);
}

namespace {

// The installed lookup. Made on first use and kept for the life of the process: a lookup
// installed from another file's static initialiser is not wiped by this file's start-up, and a
// thread still looking texts up while the process exits finds it intact.
struct CommonStringLookupSlot {
    std::mutex mutex;  // guards lookup; never held while a lookup runs
    CommonStringLookup lookup;
};

CommonStringLookupSlot& LookupSlot() {
    static CommonStringLookupSlot* slot = new CommonStringLookupSlot();
    return *slot;
}

}  // namespace

std::string getCommonStringByKey(const std::string& key) {
    CommonStringLookupSlot& slot = LookupSlot();
    CommonStringLookup lookup;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        lookup = slot.lookup;
    }
    if (lookup)
        return lookup(key);
    return zmplatform::Bundle::main().localizedString(key);
}

void setCommonStringLookup(CommonStringLookup lookup) {
    CommonStringLookupSlot& slot = LookupSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.lookup.swap(lookup);
}

namespace {

std::shared_ptr<AppDelegateFlags>& SharedFlags() {
    static std::shared_ptr<AppDelegateFlags> flags = std::make_shared<AppDelegateFlags>();
    return flags;
}

}  // namespace

std::shared_ptr<AppDelegateFlags> AppDelegateFlags::shared() { return SharedFlags(); }

void AppDelegateFlags::setShared(std::shared_ptr<AppDelegateFlags> flags) {
    SharedFlags() = flags ? std::move(flags) : std::make_shared<AppDelegateFlags>();
}
