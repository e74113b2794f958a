#include "ZODudu/rfb/Blacklist.h"

#include <algorithm>
#include <climits>

#include "framecore/base/WTime.h"

namespace rfb {

IntParameter Blacklist::threshold("BlacklistThreshold",
                                  "The number of unauthenticated connection attempts allowed from any individual "
                                  "host before that host is black-listed",
                                  5);
IntParameter Blacklist::initialTimeout("BlacklistTimeout",
                                       "The initial timeout applied when a host is first black-listed.  The host "
                                       "cannot re-attempt a connection until the timeout expires.",
                                       10);

bool Blacklist::isBlackmarked(const char* address) {
    auto it = blm.find(address);
    if (it == blm.end()) it = blm.emplace(address, BlacklistInfo{1, 0, int(initialTimeout)}).first;
    BlacklistInfo& bi = it->second;
    if (bi.marks < int(threshold)) {
        bi.marks++;
        return false;
    }
    const long long now = (long long)(WBASELIB::GetTickCount64() / 1000);
    if (now < bi.blockUntil) return true;
    bi.blockUntil = now + bi.blockTimeout;
    // Doubling stops at the ends of int instead of wrapping: a long block into a short or
    // negative one, a negative one into a block of decades.
    const long long doubled = 2LL * bi.blockTimeout;
    bi.blockTimeout = int(std::clamp<long long>(doubled, INT_MIN, INT_MAX));
    return false;
}

void Blacklist::clearBlackmark(const char* address) { blm.erase(address); }

}  // namespace rfb
