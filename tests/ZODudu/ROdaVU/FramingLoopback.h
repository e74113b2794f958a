// Doubles around the screen-share framing that need nothing but the module itself, shared by
// its tests, benchmark and fuzz target: an allocator that is only ever checked for null, a
// writer that takes everything and drops it, a transport that hands what it takes straight to
// a receiving processor (or refuses every third packet), and a reader that only counts.
#pragma once

#include <cstdint>

#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "framecore/framework/IMemoryAllocator.h"

namespace vnctest {

class NullAllocator : public IMemoryAllocator {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(uint32_t, IWBuffer**) override { return E_FAIL; }
};

class NullWriter : public vncmp::IVncMPMsgWriter {
public:
    HRESULT OnProcessRFBData(const uint8_t*, uint32_t) override { return 0; }
    int32_t OnKeyFrameEvent() override { return 0; }
    int32_t OnRenderFirstFrameEvent() override { return 0; }
};

// Takes every packet, or refuses every third one when told to, and hands what it took to the
// receiving processor at once.
class LoopWriter : public NullWriter {
public:
    vncmp::CVncMPMsgProcessor* to = nullptr;
    bool refuseEveryThird = false;
    uint64_t calls = 0;
    HRESULT OnProcessRFBData(const uint8_t* data, uint32_t length) override {
        if (refuseEveryThird && ++calls % 3 == 0) return vncmp::VNCMP_SEND_WINDOW_FULL;
        to->ProcessMsg(data, length);
        return 0;
    }
};

// Answers every call with 0 and counts the blocks and bytes it was handed.
class CountingReader : public vncmp::IVncMPMsgReader {
public:
    uint64_t blocks = 0;
    uint64_t bytes = 0;
    HRESULT OnHostRep(const _GUID&, uint32_t, uint16_t, uint8_t) override { return 0; }
    HRESULT OnHostBye(const _GUID&, uint32_t) override { return 0; }
    HRESULT OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 0; }
    HRESULT OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 0; }
    HRESULT OnData(const uint8_t*, uint32_t length) override {
        ++blocks;
        bytes += length;
        return 0;
    }
    HRESULT OnFeedBack(uint16_t, uint16_t, uint16_t, uint16_t) override { return 0; }
};

}  // namespace vnctest
