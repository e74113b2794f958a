// The session layer's listens: local TCP listeners and UDP sockets on which sessions are
// accepted. Each listen gets an id; a listen whose sockets all failed is remembered and, when
// it was added with the re-open flag, opened again later. The manager also describes where
// this endpoint is reachable as an address link ("TCP:10.1.1.5:6000;UDP:...;") built from the
// listens, the configured addresses and the device's own addresses.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/wnetwork/IWNetwork.h"

struct IComponentFactory;

class CListenManager {
public:
    enum : uint16_t { kListenTcp = 1, kListenUdp = 2 };

    struct ListenItem {
        uint32_t address = 0;  // IPv4, network byte order; 0 = any
        uint16_t port = 0;
        uint16_t kind = 0;  // 1 TCP, 2 UDP
        std::list<uint32_t> sockets;
        uint32_t listenId = 0;
        uint8_t reopen = 0;
        WBASE_NOTIFY notify{};
    };

    CListenManager() = default;
    virtual ~CListenManager() = default;
    CListenManager(const CListenManager&) = delete;
    CListenManager& operator=(const CListenManager&) = delete;

    // False when either is null. Neither is owned.
    bool Init(IWNetwork* network, IComponentFactory* factory);
    // Closes every open listen; failed listens stay.
    void Release();
    void DestroyListenItem(ListenItem& item);

    // Listen ids, 0 on failure. The notify is given to every socket of the listen.
    uint32_t AddUdpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify, bool reopen);
    uint32_t CreateUdpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify, bool reopen);
    uint32_t AddTcpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify, bool reopen);
    uint32_t CreateTcpListen(uint32_t address, uint16_t port, WBASE_NOTIFY& notify);
    // 0 when a listen of that kind and id (open, or failed and waiting) was removed;
    // E_INVALIDARG (0x80070057) for an unknown id or the id of a listen of the other kind.
    uint32_t RemoveUdpListen(uint32_t listenId);
    uint32_t RemoveTcpListen(uint32_t listenId);

    void GetLoadIpAddr();
    // Appends the configured addresses (IAddrConfig through the factory); true when out is not
    // empty.
    bool GetAddrList(std::vector<std::string>& out);
    // Writes this endpoint's address link into out, at most *length bytes with the terminator
    // (entries that do not fit are left out), and sets *length to its length. E_POINTER for a
    // null out or length.
    uint32_t GetAddrLink(char* out, uint32_t* length, bool tcp, bool udp);

    // A listen socket ended. Whether it belonged to a listen; reopen tells whether its listen
    // wants re-opening. The socket is closed either way.
    bool OnUdpSockClosed(uint32_t sockId, bool& reopen);
    uint32_t OnTcpListenFail(uint32_t listenerId);
    // The UDP socket of a listen when it has exactly one; 0 otherwise (also for TCP listens).
    uint32_t GetUdpListenSock(uint32_t listenId, bool& reopen);
    // Opens again every failed listen that asked for it; each gets a new id.
    void CheckAbnormalListenSock();

    size_t OpenListenCount();
    size_t FailedListenCount();

protected:
    // The device's addresses as dotted text (at most 32). Overridden by tests.
    virtual bool QueryDeviceAddresses(std::vector<std::string>& out);

private:
    // Files a listen socket that was just opened under a new listen id; 0 when sock is 0.
    uint32_t RecordListen(uint16_t kind, uint32_t address, uint16_t port, const WBASE_NOTIFY& notify, bool reopen,
                          uint32_t sock);

    std::list<ListenItem> m_listens;
    std::list<ListenItem> m_failed;
    IWNetwork* m_network = nullptr;
    IComponentFactory* m_factory = nullptr;
    uint32_t m_lastListenId = 1;
    WBASELIB::WLock m_lock;
    std::vector<std::string> m_localAddrs;
};
