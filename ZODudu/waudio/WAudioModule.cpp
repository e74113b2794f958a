#include "ZODudu/waudio/WAudioModule.h"

namespace waudio {

std::atomic<PFN_WAudioLog> g_pWAudioLog{nullptr};
std::atomic<IConfigCenter*> g_pWAudioConfigCenter{nullptr};

}  // namespace waudio
