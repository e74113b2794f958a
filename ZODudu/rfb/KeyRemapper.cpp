#include "ZODudu/rfb/KeyRemapper.h"

#include <cstdio>
#include <cstring>

#include "ZODudu/rfb/LogWriter.h"

namespace rfb {

namespace {
LogWriter remapLog("KeyRemapper");
}

KeyRemapper KeyRemapper::defInstance;

namespace {
KeyMapParameter remapKeys;
}

KeyRemapper::KeyRemapper(const char* mapping) { setMapping(mapping); }

void KeyRemapper::setMapping(const char* m) {
    std::map<rdr::U32, rdr::U32> result;
    while (m && *m) {
        const char* end = std::strchr(m, ',');
        const int len = end ? int(end - m) : int(std::strlen(m));
        unsigned from = 0, to = 0;
        char op = 0;
        // The item alone, so that the parse cannot run on into the next one.
        char item[64] = {};
        std::memcpy(item, m, size_t(len < 63 ? len : 63));
        if (std::sscanf(item, "0x%x%c>0x%x", &from, &op, &to) == 3) {
            if (op != '-' && op != '<') remapLog.error("warning: unknown operation %c>, assuming ->", op);
            result[from] = to;
            if (op == '<') result[to] = from;
        } else {
            remapLog.error("warning: bad mapping %.*s", len, m);
        }
        m = end ? end + 1 : nullptr;
    }
    std::lock_guard<std::mutex> g(lock);
    mapping_.swap(result);
}

rdr::U32 KeyRemapper::remapKey(rdr::U32 key) const {
    std::lock_guard<std::mutex> g(lock);
    auto it = mapping_.find(key);
    return it == mapping_.end() ? key : it->second;
}

KeyMapParameter::KeyMapParameter()
    : StringParameter("RemapKeys",
                      "Comma-separated list of incoming keysyms to remap.  Mappings are expressed as two hex "
                      "values, prefixed by 0x, and separated by ->",
                      "") {
    KeyRemapper::defInstance.setMapping("");
}

bool KeyMapParameter::setParam(const char* value) {
    if (value) KeyRemapper::defInstance.setMapping(value);
    return StringParameter::setParam(value);
}

}  // namespace rfb
