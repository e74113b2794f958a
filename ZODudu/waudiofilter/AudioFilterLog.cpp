#include "ZODudu/waudiofilter/AudioFilterLog.h"

std::atomic<PFN_AudioFilterLog> g_pAudioFilterLog{nullptr};

PFN_AudioFilterLog WAudioFilter_Initialize(PFN_AudioFilterLog log) {
    if (log != nullptr) g_pAudioFilterLog.store(log, std::memory_order_release);
    return log;
}
