// CMonitor: the network and stream quality monitor of the media engine, embedded in the media
// statistics reporter (ZbpMds.h), which starts and stops it, feeds it the streams and ticks it
// once a second from its worker thread. Each tick measures the socket layer's bit rates and asks
// the media processor and the video devices for the figures of every registered stream; each
// result goes, as a small JSON text, to every registered data sink ("wbr", "qos" or "info").
//
// The monitor is not reference-counted: QueryInterface fails, AddRef and Release return 0; it
// lives as long as the reporter.
//
// Threads and locks: ReportMediaData runs on the reporter's worker thread, which alone touches
// the previous counters; the stream operations come from the media processor's threads, the sink
// operations from any thread. Locks, in the order they may be taken:
// - m_streamLock guards the stream table; nothing is called under it but a device's AddRef and
//   Release. The stream reports work on a copy of the table (each device held for the walk) and
//   call the media processor, the video devices and the sinks with no lock of the monitor held
//   but m_sinkLock around the sinks: the media processor adds and removes streams while it
//   holds its managers' locks, which its answers take.
// - m_sinkLock guards the sink list; held while the sinks are called. A sink must not add or
//   remove sinks (nor call the monitor) from inside its callback.
// - m_stateLock guards the factory, the socket layer and the processor pointer; nothing but the
//   socket layer's counters and the factory's query are called under it.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "ZODudu/WAVDevice/IMonitor.h"
#include "framecore/base/WLock.h"

struct IComponentFactory;
struct IMultiAVMP;
struct IVideoDevice;
struct IWNetwork;

namespace zbp_port {

class CMonitor : public IMonitor {
public:
    CMonitor();
    ~CMonitor() override;
    CMonitor(const CMonitor&) = delete;
    CMonitor& operator=(const CMonitor&) = delete;

    // IUnknown: not counted; every interface query fails with 0x80004005.
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }

    // IMonitor. A null sink is 0x80004005; a sink already there keeps its first user value.
    HRESULT AddMonitorDataSink(IMonitorDataSink* sink, uint64_t user) override;
    HRESULT RemoveMonitorDataSink(IMonitorDataSink* sink) override;
    // The session layer's network card type; 0 without a factory or a session manager.
    int32_t GetNetCardtype() override;

    // Holds the factory and its socket layer; keeps the processor (no reference). 0x80004005 for
    // a null factory; the query's failure when the factory has no socket layer (the monitor then
    // ticks without bit rates).
    HRESULT Start(IComponentFactory* factory, IMultiAVMP* processor);
    // Removes every stream, lets the socket layer and the factory go, forgets the processor.
    HRESULT Stop();
    HRESULT SetLocalInfo(const char* userId, const char* groupId);
    // Keyed by the numeric id; an id already present keeps its first entry. A device gets a
    // reference while its entry is in the table.
    HRESULT AddMediaStreamInfo(uint32_t numericId, const char* userId, uint8_t mediaType, const char* mediaId,
                               uint8_t direction, uint32_t value, IVideoDevice* device);
    HRESULT RmvMediaStreamInfo(uint32_t numericId);
    // The entries of one direction (0 sent, 1 received), or all for 2.
    HRESULT ClearMediaStreamInfo(uint32_t direction);
    // The per-tick report; now in milliseconds (the reporter's tick).
    void ReportMediaData(uint32_t now);

    // For tests.
    size_t StreamCount();
    size_t SinkCount();
    std::string LocalUserId();
    std::string LocalGroupId();

private:
    struct StreamEntry {
        std::string userId;
        uint8_t mediaType = 0;
        std::string mediaId;
        uint8_t direction = 0;
        uint32_t value = 0;
        IVideoDevice* device = nullptr;
    };
    void ReportBitRates(uint32_t now);
    void SendToSinks(const char* text, const char* category);
    void ClearStreams(uint32_t direction);

    WBASELIB::WLock m_stateLock;
    IComponentFactory* m_factory = nullptr;
    IWNetwork* m_network = nullptr;
    IMultiAVMP* m_processor = nullptr;
    std::string m_userId;
    std::string m_groupId;

    WBASELIB::WLock m_streamLock;
    std::unordered_map<uint32_t, StreamEntry> m_streams;

    WBASELIB::WLock m_sinkLock;
    std::list<std::pair<IMonitorDataSink*, uint64_t>> m_sinks;

    // Worker thread only.
    uint32_t m_prevTcpSent = 0, m_prevTcpRecv = 0, m_prevUdpSent = 0, m_prevUdpRecv = 0;
    uint32_t m_prevTime = 0;
};

}  // namespace zbp_port
