// A session manager for fuzz targets of message readers: sending succeeds and goes nowhere,
// sessions have no information.
#pragma once

#include "framecore/sessionmanager/ISessionManager2.h"

namespace zmfuzz {

class NoSessions final : public ISessionManager2 {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
};

}  // namespace zmfuzz
