// The screen-share framing. Hosts and viewers exchange framed messages, never raw RFB: control
// messages log a host or a viewer in and out and carry the viewers' feedback to the host; data
// messages carry the RFB byte stream, one block (one flush of an RFB output stream) at a time,
// cut into packets of at most 64512 payload bytes that share the block's sequence number.
//
// All numbers are little-endian; every message starts with its U16 id:
//   0x1300 host request  (28)  U8 1, U8 0, room GUID, U32 host user id, U32 room value
//   0x1301 host goodbye  (24)  U16 0, room GUID, U32 user id
//   0x1302 view request  (32)  U16 1, room GUID, U32 viewer id, U32 host id, U32 room value
//   0x1303 view goodbye  (28)  U16 0, room GUID, U32 viewer id, U32 host id
//   0x1304 data packet (6 + n) U16 block sequence, U8 packet count, U8 packet index, n bytes
//   0x1305 feedback      (12)  2 bytes, U16 viewers, U16 weak-network viewers, U16 delay, U16 flow
//   0x1310 host reply    (26)  U8 version, 1 byte, U16 result, room GUID, U32 host user id
//   0x1312 view reply    (30)  2 bytes, U16 result, room GUID, U32 viewer id, U32 host id
//
// CVncMPMsgProcessor writes and reads the framing for one host or viewer; it is given a reader,
// called for every complete incoming message, and a writer, which sends one framed message. It
// never touches a session itself. A processor is used by one thread only and takes no lock of
// its own; its buffer pool locks itself (ZbBytesObjectPool.h).
#pragma once

#include <cstdint>
#include <vector>

#include "ZODudu/ROdaVU/ZbBytesObjectPool.h"
#include "framecore/base/WTypes.h"

struct IMemoryAllocator;

namespace vncmp {

inline constexpr uint16_t VNCMP_HOST_REQ = 0x1300;
inline constexpr uint16_t VNCMP_HOST_BYE = 0x1301;
inline constexpr uint16_t VNCMP_VIEW_REQ = 0x1302;
inline constexpr uint16_t VNCMP_VIEW_BYE = 0x1303;
inline constexpr uint16_t VNCMP_DATA = 0x1304;
inline constexpr uint16_t VNCMP_FEEDBACK = 0x1305;
inline constexpr uint16_t VNCMP_HOST_REP = 0x1310;
inline constexpr uint16_t VNCMP_VIEW_REP = 0x1312;

inline constexpr uint32_t VNCMP_DATA_HEADER = 6;
inline constexpr uint32_t VNCMP_MAX_PACKET_DATA = 64512;
// Blocks must be shorter than this: the packet count has to fit in one byte.
inline constexpr uint32_t VNCMP_MAX_BLOCK = 255 * VNCMP_MAX_PACKET_DATA;
// What a writer answers when the transport is momentarily full; the packet is sent again later.
inline constexpr HRESULT VNCMP_SEND_WINDOW_FULL = static_cast<HRESULT>(0x8000000A);

// Called for every complete message received. Each returns a status that ProcessMsg passes back.
class IVncMPMsgReader {
public:
    virtual ~IVncMPMsgReader() = default;
    virtual HRESULT OnHostRep(const _GUID& room, uint32_t userId, uint16_t result, uint8_t version) = 0;
    virtual HRESULT OnHostBye(const _GUID& room, uint32_t userId) = 0;
    virtual HRESULT OnViewRep(const _GUID& room, uint32_t viewerId, uint32_t hostId, uint16_t result) = 0;
    virtual HRESULT OnViewBye(const _GUID& room, uint32_t viewerId, uint32_t hostId) = 0;
    // One complete RFB block; the bytes are valid during the call only.
    virtual HRESULT OnData(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT OnFeedBack(uint16_t viewers, uint16_t weakViewers, uint16_t delay, uint16_t flowCommand) = 0;
    // A block of that sequence number lost packets and will not be delivered (reported once per
    // block, when the loss shows: a packet out of order, or the next block beginning before
    // this one was whole). The blocks after it come on; a viewer asks for a key frame.
    virtual void OnDataLost(uint16_t) {}
};

class IVncMPMsgWriter {
public:
    // Sends one framed message: 0 (or more) when it went out, VNCMP_SEND_WINDOW_FULL when the
    // transport is full for now, any other value on failure. The bytes are valid during the call
    // only.
    virtual HRESULT OnProcessRFBData(const uint8_t* data, uint32_t length) = 0;
    // Viewer-side notifications: a key frame arrived; the first frame was drawn.
    virtual int32_t OnKeyFrameEvent() = 0;
    virtual int32_t OnRenderFirstFrameEvent() = 0;

protected:
    ~IVncMPMsgWriter() = default;
};

class CVncMPMsgProcessor {
public:
    using Buffer = zbutil::ZbBytesObject<zbutil::ZbVoidClass>;
    using Pool = zbutil::ZbBytesObjectPool<zbutil::ZbVoidClass>;

    CVncMPMsgProcessor();
    ~CVncMPMsgProcessor();
    CVncMPMsgProcessor(const CVncMPMsgProcessor&) = delete;
    CVncMPMsgProcessor& operator=(const CVncMPMsgProcessor&) = delete;

    // False when a pointer is null, the size is 0 or no receive buffer of recvBufferSize bytes
    // can be had. The allocator is only checked: buffers come from the processor's own pool.
    // Blocks must stay below VNCMP_MAX_BLOCK whatever allowLargeBlocks says, since the packet
    // count of a larger block would not fit its byte.
    bool Init(IMemoryAllocator* allocator, IVncMPMsgReader* reader, IVncMPMsgWriter* writer, uint32_t recvBufferSize,
              bool allowLargeBlocks);
    // True when a receive buffer of at least size bytes is held (a smaller one is replaced).
    bool AllocRecvBuffer(uint32_t size);

    // Control messages, sent at once (never queued); the writer's status.
    HRESULT WriteHostReq(const _GUID& room, uint32_t hostUserId, uint32_t roomValue);
    HRESULT WriteHostBye(const _GUID& room, uint32_t userId);
    HRESULT WriteViewReq(const _GUID& room, uint32_t viewerId, uint32_t hostId, uint32_t roomValue);
    HRESULT WriteViewBye(const _GUID& room, uint32_t viewerId, uint32_t hostId);

    // Frames one RFB block under the next sequence number and sends its packets, or queues them
    // once the transport was full, so the order on the wire is kept. The bytes are copied only
    // for queued packets. A transport failure drops the rest of the block; the next block still
    // takes the next number. An empty block sends nothing and takes no number.
    void WriteData(const uint8_t* data, uint32_t length);
    // Sends queued packets, oldest first, until the queue is empty or the writer answers a
    // negative status (full or failed; that packet stays at the head).
    void SendData();
    // Packets waiting in the send queue.
    uint32_t GetBufferSize() const { return m_queueCount; }

    // Reads one received message and calls the reader. A missing block after one was received
    // throws rdr::BadDataException; messages of wrong length or unknown id, and packets that do
    // not fit the block being gathered, are dropped (0); a block that so loses packets after
    // something was received is reported to the reader's OnDataLost, with the log line
    // "Lost vnc block data,seqnum = %d.".
    HRESULT ProcessMsg(const uint8_t* data, uint32_t length);

    // Empties the send queue and restarts both sequence numbers (the receive buffer is kept).
    void DataUninit();
    void ClearSendingBuffer();
    // ClearSendingBuffer, DataUninit, and gives back the receive and the send buffer; Init can
    // follow.
    void Release();

    int32_t ProcessKeyFrameEvent();
    int32_t ProcessRenderFirstFrameEvent();

private:
    HRESULT SendControl(const uint8_t* message, uint32_t length);
    // One data packet: sent through the send buffer, or copied to the queue. False stops the block.
    bool SendPacket(uint16_t seq, uint8_t count, uint8_t index, const uint8_t* chunk, uint32_t length);
    bool QueuePacket(const uint8_t* header, const uint8_t* chunk, uint32_t length);
    void QueuePush(Buffer* buffer);
    void ResetReceive();
    HRESULT ProcessVncData(uint16_t seq, uint8_t count, uint8_t index, const uint8_t* payload, uint32_t length);

    Pool m_pool;
    IVncMPMsgReader* m_reader = nullptr;
    IVncMPMsgWriter* m_writer = nullptr;
    bool m_allowLargeBlocks = false;

    uint16_t m_sendSeq = 0;
    Buffer* m_sendBuffer = nullptr;
    // The send queue: a ring of framed packets (grows, never shrinks).
    std::vector<Buffer*> m_queue;
    uint32_t m_queueHead = 0;
    uint32_t m_queueCount = 0;

    uint16_t m_lastSeq = 0;
    uint8_t m_lastCount = 0;
    uint8_t m_lastIndex = 0;
    Buffer* m_recvBuffer = nullptr;
    uint32_t m_recvBufferSize = 0;
    uint32_t m_recvLen = 0;
    // The last block reported lost (one report per block).
    bool m_lostReported = false;
    uint16_t m_lostSeq = 0;
    void ReportLost(uint16_t seq);
};

}  // namespace vncmp
