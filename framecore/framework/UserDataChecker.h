// The user-data checker agent: answers queries about the machine (device, processor,
// memory, display adapter, operating system) by forwarding them to a plugged-in provider,
// or with the placeholder "N/A" when none is plugged in. CLinuxUserDataChecker is a
// provider that reads the answers from /proc, /sys, uname and sysconf.
#pragma once

#include <cstdint>

#include "framecore/framework/FrameUnknown.h"

// {E7827DDA-17A4-4004-9F8A-58179685D1CB}
inline constexpr _GUID IID_IUserDataCheckerAgent = {0xE7827DDA, 0x17A4, 0x4004, {0x9F, 0x8A, 0x58, 0x17, 0x96, 0x85, 0xD1, 0xCB}};

// Text fields are zero-terminated and truncated to their size.
struct DeviceParam {
    char szDeviceType[16];   // machine architecture, e.g. "x86_64"
    char szDeviceName[112];  // host name
};
struct CpuParam {
    char szArchitecture[16];
    char szModelName[112];
    uint32_t dwLogicalCores;
    uint32_t dwFrequencyMHz;  // 0 when unknown
};
struct MemoryParam {
    uint64_t qwTotalBytes;
    uint64_t qwAvailableBytes;  // 0 when unknown
};
struct DisplayCardParam {
    char szVendorId[16];     // e.g. "0x8086"
    char szDeviceId[32];     // e.g. "0x46a6"
    char szDriver[64];       // kernel driver name
};
struct OsParam {
    char szSystemName[16];   // e.g. "Linux"
    char szMachine[16];
    char szRelease[64];
    char szVersion[128];
};

// A provider of machine information; each operation returns 0 on success.
struct IUserDataChecker {
    virtual int GetDeviceParam(DeviceParam* param) = 0;
    virtual int GetCpuParam(CpuParam* param) = 0;
    virtual int GetMemoryParam(MemoryParam* param) = 0;
    virtual int GetDisplayCardParam(DisplayCardParam* param) = 0;
    virtual int GetOSParam(OsParam* param) = 0;
};

struct IUserDataCheckerAgent : public IUnknown {
    virtual void SetUserDataChecker(IUserDataChecker* checker) = 0;
    virtual bool IsCheckerExist() = 0;
    virtual int GetDeviceParam(DeviceParam* param) = 0;
    virtual int GetCpuParam(CpuParam* param) = 0;
    virtual int GetMemoryParam(MemoryParam* param) = 0;
    virtual int GetDisplayCardParam(DisplayCardParam* param) = 0;
    virtual int GetOSParam(OsParam* param) = 0;
};

// The provider is not reference-counted and is expected to be set before queries begin.
class CUserDataCheckerAgent : public FRAMEWORKSDK::CFrameUnknown, public IUserDataCheckerAgent {
public:
    explicit CUserDataCheckerAgent(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    void SetUserDataChecker(IUserDataChecker* checker) override { m_pChecker = checker; }
    bool IsCheckerExist() override { return m_pChecker != nullptr; }
    // With a provider: its result. Without: the placeholders ("N/A", 0) and 0; a null
    // record is left alone.
    int GetDeviceParam(DeviceParam* param) override;
    int GetCpuParam(CpuParam* param) override;
    int GetMemoryParam(MemoryParam* param) override;
    int GetDisplayCardParam(DisplayCardParam* param) override;
    int GetOSParam(OsParam* param) override;

private:
    IUserDataChecker* m_pChecker = nullptr;
};

// Reads the machine's description on Linux. Results: 0 = filled, -1 = null record.
// Values that cannot be read become "N/A" (texts) or 0 (numbers). The root folder of
// /proc and /sys can be moved for tests.
class CLinuxUserDataChecker : public IUserDataChecker {
public:
    explicit CLinuxUserDataChecker(const char* procRoot = "/proc", const char* sysRoot = "/sys");
    int GetDeviceParam(DeviceParam* param) override;
    int GetCpuParam(CpuParam* param) override;
    int GetMemoryParam(MemoryParam* param) override;
    int GetDisplayCardParam(DisplayCardParam* param) override;
    int GetOSParam(OsParam* param) override;

private:
    char m_procRoot[256];
    char m_sysRoot[256];
};
