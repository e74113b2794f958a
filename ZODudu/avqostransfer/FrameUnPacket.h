// The frame unpacker of a receiving stream that is not audio: joins the segments of the packets
// the FEC decoder hands on (FrameSegment.h) into whole samples. After a loss (a skipped segment
// number, a segment past the announced length, a new non-key sample while one is being joined)
// every non-key sample and continuation is dropped until the first segment of a key-frame sample;
// the unpacker starts in that state, so the first sample it delivers is a key frame.
//
// In SVC mode every joined sample (one spatial layer) goes through CSVCFrameUnPacket, which
// gathers the layers of one frame into one access unit and drops layers that can no longer be
// decoded after a loss.
//
// No locks: the receiving client calls both classes under its own lock; the callbacks run there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace avqos_transfer {

class IFrameUnPackCallback {
public:
    virtual void OnSample(bool key, const uint8_t* sample, int length) = 0;

protected:
    ~IFrameUnPackCallback() = default;
};

class ISVCFrameUnPackCallback {
public:
    virtual void OnSample(bool key, const uint8_t* sample, int length) = 0;

protected:
    ~ISVCFrameUnPackCallback() = default;
};

// Gathers the spatial layers of one frame (samples with the same frame identifier, bits 32-58 of
// their header) in dependency-id order into one access unit: the base layer with its header, each
// further layer's coded data after it; the header's width and height are those of the last layer.
//
// Steering, after each loss:
// - a layer whose dependency id is not the last one + 1 ends the frame with the layers before it,
//   and from then on frames carry no more layers than that (the dependency-id limit); a frame
//   without its base layer sets the limit to -1: nothing more until a key frame;
// - temporal ids of successive frames are expected to climb by one from 0 (0, 1, 2, 0, ...); a
//   gap lowers the temporal-id limit to the last id delivered before it, a lost lower id to -1.
// A key frame lifts both limits (50).
class CSVCFrameUnPacket {
public:
    static constexpr int8_t kNoLimit = 50;

    explicit CSVCFrameUnPacket(ISVCFrameUnPackCallback* callback);
    virtual ~CSVCFrameUnPacket();
    CSVCFrameUnPacket(const CSVCFrameUnPacket&) = delete;
    CSVCFrameUnPacket& operator=(const CSVCFrameUnPacket&) = delete;

    // Takes one joined sample (one layer); the key flag is read from the sample's header. A sample
    // shorter than its header is dropped.
    void WriteFrame(bool key, const uint8_t* sample, int length);
    // Ends the access unit being gathered, delivering it unless the temporal rule drops it.
    void PushFrame(int8_t temporalId, int8_t dependencyId);
    // Appends to the access unit, growing the buffer and keeping its content.
    void WriteData(const uint8_t* bytes, int n);

    int8_t TemporalLimit() const { return m_temporalLimit; }
    int8_t DependencyLimit() const { return m_dependencyLimit; }

private:
    ISVCFrameUnPackCallback* m_callback;
    std::vector<uint8_t> m_buffer;  // its size is the capacity
    size_t m_fill = 0;
    int8_t m_lastPushedTemporal = -1;
    int8_t m_lastTemporal = 0;
    int8_t m_temporalLimit = kNoLimit;
    int8_t m_lastDependency = -1;
    int8_t m_dependencyLimit = kNoLimit;
    uint32_t m_frameId = 0;
    bool m_haveFrame = false;  // m_frameId is set (0 is a frame identifier like any other)
};

class CFrameUnPacket : public ISVCFrameUnPackCallback {
public:
    // Samples of 2 MiB or more are refused.
    static constexpr uint32_t kMaxSampleLen = 0x200000;

    explicit CFrameUnPacket(bool svcMode);
    virtual ~CFrameUnPacket();
    CFrameUnPacket(const CFrameUnPacket&) = delete;
    CFrameUnPacket& operator=(const CFrameUnPacket&) = delete;

    // From the SVC unpacker: forwards to the sample callback.
    void OnSample(bool key, const uint8_t* sample, int length) override;

    void SetCallback(IFrameUnPackCallback* callback) { m_callback = callback; }
    void SetStmID(uint32_t stmid) { m_stmid = stmid; }
    // Parses one packet. A malformed segment ends the packet (the sample being joined is kept).
    void WriteFrame(const uint8_t* packet, int length);
    // Packets of the stream were lost for good before the next one written, possibly whole
    // samples, which the segments cannot show: the sample being joined is dropped, and so is
    // every sample up to the next key frame. Counts as a detected loss.
    void MarkLost();
    // Makes the sample buffer hold at least n bytes; its content is not kept. False, with the
    // buffer as it was, when no such buffer can be had.
    bool CheckBuffer(uint32_t n);
    // Malformed segments and detected losses so far.
    uint32_t GetErrorCount() const { return m_errors; }
    const CSVCFrameUnPacket& Svc() const { return m_svcUnpacker; }

private:
    void CompleteSample();

    IFrameUnPackCallback* m_callback = nullptr;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_capacity = 0;
    bool m_lost = true;
    bool m_svcMode;
    uint32_t m_sampleLen = 0;  // announced
    uint32_t m_recvLen = 0;    // joined so far
    uint8_t m_sampleType = 0;
    uint8_t m_lastSeq = 0;
    uint32_t m_errors = 0;
    uint32_t m_stmid = 0;
    CSVCFrameUnPacket m_svcUnpacker;
};

}  // namespace avqos_transfer
