// Peers that failed to connect too often. Each attempt counts; after "BlacklistThreshold"
// attempts a peer is blocked for "BlacklistTimeout" seconds, then gets one attempt, which starts
// a block twice as long, and so on until a successful authentication clears it. Times come from
// the project's clock (WBASELIB::GetTickCount64), in whole seconds. One thread uses a blacklist.
#pragma once

#include <map>
#include <string>

#include "ZODudu/rfb/Configuration.h"

namespace rfb {

class Blacklist {
public:
    // Counts an attempt from address; true when the peer is blocked now.
    bool isBlackmarked(const char* address);
    // Forgets address.
    void clearBlackmark(const char* address);

    static IntParameter threshold;
    static IntParameter initialTimeout;

private:
    struct BlacklistInfo {
        int marks;
        long long blockUntil;
        int blockTimeout;
    };
    std::map<std::string, BlacklistInfo> blm;
};

}  // namespace rfb
