// The hardware-acceleration controller: how many hardware encoders and decoders may be open at
// once, and which codec ids have had their hardware codec fail.
//
// The limits are the local values of "avcore.video.gpu.enc.num" and "avcore.video.gpu.dec.num" in
// the video module's configuration centre; the places taken are the centre's local user counters
// of the same names. Without a centre (before the video module's initialisation, after its
// release) no place is ever given and everything runs in software.
//
// Lock: one recursive lock (m_lock) guards the centre pointer and the two id sets and is held
// around every call into the centre. Order: m_lock, then the centre's own locks (the counters are
// locked there), then the video log's. The log function must not call back into the controller.
#pragma once

#include <cstdint>
#include <set>

#include "framecore/base/WLock.h"

struct IConfigCenter;

namespace WVideo {

class CHWAccController {
public:
    CHWAccController() = default;
    CHWAccController(const CHWAccController&) = delete;
    CHWAccController& operator=(const CHWAccController&) = delete;

    // The video module's initialisation hands its centre over and its release takes it back
    // (null). The controller borrows it: the module holds the reference.
    void SetConfigCenter(IConfigCenter* center);
    IConfigCenter* GetConfigCenter();

    // The local value of "avcore.video.gpu.enc.num" is present and above 0.
    bool IsHWEncodeEnabled();

    // Takes one place; false without a centre or limit, or when every place is taken (logged).
    bool IncreaseCurHWAccEncoder();
    // Gives one back; the counter never goes below 0.
    void DecreaseCurHWAccEncoder();
    bool IncreaseCurHWAccDecoder();
    void DecreaseCurHWAccDecoder();

    // Remembers an id whose hardware codec failed, for the life of the process.
    void SetUnSupportedEncCodecID(int codecId);
    void SetUnSupportedDecCodecID(int codecId);
    bool IsUnSupportedEncCodecID(int codecId);
    bool IsUnSupportedDecCodecID(int codecId);

    // The centre's network boolean / local boolean; false (out untouched) without a centre or
    // a readable value.
    bool GetBool(const char* key, bool* out);
    bool LocalGetBool(const char* key, bool* out);

private:
    bool Increase(const char* key, bool encoder);
    void Decrease(const char* key, bool encoder);

    WBASELIB::WLock m_lock;
    IConfigCenter* m_pConfigCenter = nullptr;
    std::set<int32_t> m_unsupportedEnc;
    std::set<int32_t> m_unsupportedDec;
};

// The process-wide controller.
extern CHWAccController g_hwAccController;

}  // namespace WVideo
