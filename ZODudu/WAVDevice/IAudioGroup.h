// IAudioGroup: one audio mixer as a component ("AudioGroup" of the AV device module): sources
// added, written and removed, and the plain mix of them read block by block.
//
// Results: 0 success, 0x80004003 for a missing pointer, 0x80004005 for an unknown source or a
// missing group.
#pragma once

#include <cstdint>

#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/framework/FrameUnknown.h"

class IPlaySyncTime;

inline constexpr _GUID CLSID_AudioGroup = {0xA1557819, 0x07D6, 0x4392, {0xA9, 0xDB, 0xF3, 0xD5, 0x8A, 0x8C, 0x0F, 0x9A}};
inline constexpr _GUID IID_IAudioGroup = {0x20259CFC, 0xC0AB, 0x458E, {0xA7, 0xCF, 0xEA, 0x70, 0x18, 0xC9, 0xE1, 0x4B}};

struct IAudioGroup : public IUnknown {
    // Saturating adds of `count` samples (into `inout`, or of a and b into `out`); 0.
    virtual HRESULT Mix16(short* inout, short* add, int count) = 0;
    virtual HRESULT Mix16_2(short* a, short* b, short* out, int count) = 0;
    // Replaces the group by a new one mixing into `format` (16-bit PCM).
    virtual HRESULT Create(tWAVEFORMATEX* format) = 0;
    virtual HRESULT Destroy() = 0;
    virtual bool SourceIsExist(uint32_t id) = 0;
    // The new source's id, or 0.
    virtual uint32_t AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) = 0;
    virtual HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveSource(uint32_t id) = 0;
    virtual HRESULT WriteSource(uint32_t id, unsigned char* data, uint32_t length) = 0;
    // Volume 80 leaves a source as it is.
    virtual HRESULT SetSourceVolume(uint32_t id, int32_t volume) = 0;
    virtual int32_t GetSourceVolume(uint32_t id) = 0;
    virtual HRESULT EnableSourceCalEnergy(uint32_t id, bool on) = 0;
    virtual uint32_t GetSourceEnergy(uint32_t id) = 0;
    // The plain mix of every source: `length` bytes in the group's format; 0 without a group.
    virtual uint32_t ReadData(unsigned char* buffer, uint32_t length) = 0;
    virtual uint32_t GetEnergy() = 0;
    virtual HRESULT EnableCalEnergy(bool on) = 0;
};
