// Reads arbitrary bytes as the QoS client parameters ("QosCfg.xml") and as the adjustment
// thresholds ("qos.data"), then saves the parameters again: every saved value must lie in its
// range, and the saved file must read back to the values in memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"
#include "ZODudu/avqostransfer/ParamConfig.h"

using avqos_transfer::CAVAutoAdjustParam;
using avqos_transfer::CParamConfig;
using avqos_transfer::QosClientSParam;

namespace {

// A documents folder on a memory file system where there is one: both files are written at
// every run.
std::string FuzzDocuments() {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string folder = base + "/zm-fuzz-qos-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    ::setenv("ZM_DOCUMENTS_DIR", folder.c_str(), 1);
    return folder;
}

void Hold(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzDocuments();
    static const bool initialised = (CAVAutoAdjustParam::InitParam(), true);
    (void)initialised;

    Hold(folder + "qos.data", data, size);
    CAVAutoAdjustParam::LoadParam();

    Hold(folder + "QosCfg.xml", data, size);
    CParamConfig::LoadParam();
    if (!CParamConfig::SaveParam()) std::abort();
    QosClientSParam saved;
    CParamConfig::ReadQosClientSParam(&saved);
    if (saved.ALostDuration < 20 || saved.ALostDuration > 640 || saved.VLostDuration < 20 ||
        saved.VLostDuration > 640 || !(saved.ARScale >= 0 && saved.ARScale <= 1) ||
        !(saved.VRScale >= 0 && saved.VRScale <= 0.5))
        std::abort();
    CParamConfig::LoadParam();
    QosClientSParam read;
    CParamConfig::ReadQosClientSParam(&read);
    if (read.ALostDuration != saved.ALostDuration || read.VLostDuration != saved.VLostDuration ||
        std::abs(read.ARScale - saved.ARScale) > 0.0005 || std::abs(read.VRScale - saved.VRScale) > 0.0005)
        std::abort();
    return 0;
}
