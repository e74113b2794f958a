// Reads arbitrary bytes as the configuration centre's test file and reads back what it set.
#include <cstddef>
#include <cstdint>

#include "framecore/framework/configcenter/ConfigCenter.h"
#include "fuzz/support/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::MemoryFile file;
    CConfigCenter centre(nullptr, nullptr, file.Hold(data, size));
    char buffer[64];
    for (const char* key : {"a", "zbp.login.enable", "zbp.ss.enable", "av.video.fps"}) {
        uint32_t length = sizeof(buffer);
        (void)centre.Get(key, buffer, &length);
        length = sizeof(buffer);
        (void)centre.LocalGet(key, buffer, &length);
        bool b;
        int64_t i;
        double d;
        (void)centre.GetBool(key, &b);
        (void)centre.GetInt64(key, &i);
        (void)centre.GetDouble(key, &d);
        (void)centre.LocalGetBool(key, &b);
        (void)centre.LocalGetInt64(key, &i);
        (void)centre.LocalGetDouble(key, &d);
    }
    return 0;
}
