// CAddrConfig: the device's own addresses and a configurable list of further addresses,
// offered as IIPConfig (plain addresses) and IAddrConfig (addresses with ports).
// CFileUpdateMonitor: the change-notification service for configuration files; it accepts
// registrations and reports nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"

// {BD2ADAB4-34E7-4EBB-B4EA-5AD2CF4129AA}
inline constexpr _GUID IID_IIPConfig = {0xBD2ADAB4, 0x34E7, 0x4EBB, {0xB4, 0xEA, 0x5A, 0xD2, 0xCF, 0x41, 0x29, 0xAA}};
// {09399B94-A7E9-4659-AA64-40BB81CDA637}
inline constexpr _GUID IID_IAddrConfig = {0x09399B94, 0xA7E9, 0x4659, {0xAA, 0x64, 0x40, 0xBB, 0x81, 0xCD, 0xA6, 0x37}};

// Modes of SetIPList and SetAddr.
constexpr int ADDRCONFIG_ADD = 1;      // SetAddr: set (add, or replace the port)
constexpr int ADDRCONFIG_REMOVE = 2;
constexpr int ADDRCONFIG_REPLACE = 3;

// An address is accepted when it is a dotted IPv4 address or contains a ".".
struct IIPConfig : public IUnknown {
    // list: addresses separated by ";". E_POINTER for null; E_INVALIDARG when no entry is
    // acceptable or the mode is unknown.
    virtual HRESULT SetIPList(const char* list, int mode) = 0;
    // The device's addresses, then the configured ones, each followed by ";"; entries that
    // do not fit are skipped. E_POINTER for a null out, E_INVALIDARG for a size of 0.
    virtual HRESULT GetIPList(char* out, uint32_t size) = 0;
};

struct IAddrConfig : public IUnknown {
    virtual HRESULT SetAddr(const char* address, uint32_t port, int mode) = 0;
    // As GetIPList, configured entries with a port written as "address:port".
    virtual HRESULT GetAddrList(char* out, uint32_t size) = 0;
};

class CAddrConfig : public IIPConfig, public IAddrConfig, public FRAMEWORKSDK::CFrameUnknown {
public:
    explicit CAddrConfig(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~CAddrConfig() override;
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT SetIPList(const char* list, int mode) override;
    HRESULT GetIPList(char* out, uint32_t size) override;
    HRESULT SetAddr(const char* address, uint32_t port, int mode) override;
    HRESULT GetAddrList(char* out, uint32_t size) override;

    // Rebuilds the device list from the system's interface addresses (IPv4 and IPv6,
    // loopback and link-local included). Always true; a failed read is logged.
    bool LoadSysIPList();

    static bool IsAcceptedAddress(const std::string& text);

private:
    struct Entry {
        std::string address;
        uint32_t port;
    };
    HRESULT WriteList(char* out, uint32_t size, bool withPorts);

    std::vector<Entry> m_configured;
    std::vector<std::string> m_device;
    WBASELIB::WLock m_lock;
};

// Told when a registered file changes.
struct IFileUpdateNotify {
    virtual void OnFileUpdate(const char* path) = 0;
};

class CFileUpdateMonitor : public WBASELIB::WThread {
public:
    CFileUpdateMonitor() = default;
    ~CFileUpdateMonitor() override { StopThread(); }
    void Start(const char* path);
    void Stop();
    void AddFile(const char* file, IFileUpdateNotify* notify);

protected:
    uint32_t ThreadProcEx() override { return 0; }

private:
    std::string m_strPath;
    std::vector<std::string> m_files;
    std::map<std::string, std::vector<IFileUpdateNotify*>> m_listeners;
    WBASELIB::WLock m_lock;
    bool m_bStarted = false;
    uint32_t m_dwCount = 0;
};
