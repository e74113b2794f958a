// Reads arbitrary bytes as the web client's API address file ("meetingMgrCfg.xml") and asks
// for what it sets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "fuzz/support/FuzzFile.h"

using meetingmanager::CMeetingMgrDataContainer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::MemoryFile file;
    CMeetingMgrDataContainer* container = CMeetingMgrDataContainer::GetInstance();
    if (!container->InitWithConfig(file.Hold(data, size))) return 0;
    std::string text;
    (void)container->GetApiUrl("OAUTH_GET_TOKEN", &text);
    text = container->GetChannelCoding();
    meetingmanager::RequestTokenParam token;
    container->GetRequestTokenParam(&token);
    container->SetAcceptLanguage(1);
    container->GetAcceptLanguage(&text);
    return 0;
}
