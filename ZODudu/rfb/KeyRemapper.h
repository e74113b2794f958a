// Key symbols from clients mapped to others before they reach the desktop, as "RemapKeys" says:
// comma-separated items "0x<from>-><to>" (one way) or "0x<from><><to>" (both ways).
#pragma once

#include <map>
#include <mutex>

#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace rfb {

class KeyRemapper {
public:
    explicit KeyRemapper(const char* mapping = nullptr);
    // Replaces the map. An operation other than '-' or '<' logs "warning: unknown operation %c>,
    // assuming ->"; an item that does not parse logs "warning: bad mapping %.*s" and is skipped.
    void setMapping(const char* mapping);
    rdr::U32 remapKey(rdr::U32 key) const;

    // The process-wide remapper, set from "RemapKeys". Its map is guarded by its own mutex, so
    // the parameter may be set on another thread than the server's.
    static KeyRemapper defInstance;

private:
    mutable std::mutex lock;
    std::map<rdr::U32, rdr::U32> mapping_;
};

// "RemapKeys": setting the text also sets the process-wide remapper's map.
class KeyMapParameter : public StringParameter {
public:
    KeyMapParameter();
    bool setParam(const char* value) override;
};

}  // namespace rfb
