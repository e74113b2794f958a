#include "Adaptor/PaasOnlineAdaptor/RetiredSinks.h"

#include <mutex>
#include <vector>

void KeepRetiredSinkUntilExit(std::shared_ptr<void> retired) {
    if (retired == nullptr) return;
    // Never freed, so never torn down under a late call at exit either.
    static std::mutex* lock = new std::mutex;
    static auto* kept = new std::vector<std::shared_ptr<void>>;
    std::lock_guard<std::mutex> g(*lock);
    kept->push_back(std::move(retired));
}
