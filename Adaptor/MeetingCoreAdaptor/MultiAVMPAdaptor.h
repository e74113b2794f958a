// The screens' handle on the conference's media processor (IMultiAVMP): sources to send, the
// reception of one user's stream into a render (video) or a mixer source (audio), and the
// processor's packet-loss figures. Users and media go to the processor as decimal texts; media
// types as bytes (1 audio, 2 video).
//
// The processor is borrowed from the data container, which makes it when the room's media start
// and releases it when the room's components go: so the adaptor keeps no pointer of its own
// between calls but looks the container's processor up on each one, and an adaptor kept across
// a room exit reaches the processor of the next room, or none, never a released one. Every call
// answers 0, and does nothing, while the container has none. Core results pass unchanged,
// widened to 64 bits.
//
// Threads: main thread only (the processor serialises its own calls).
#pragma once

#include <cstdint>
#include <memory>

#include "Classes/records/InMeetingRecords.h"

struct IMultiAVMP;
struct IUnknown;
class IMediaDataSink;

// The packet-loss figures of the processor.
class MultiavQosStateObj {
public:
    int32_t nUpMaxLostRate = 0;     // sending side: highest
    int32_t nUpMinLostRate = 0;     // lowest
    int32_t nUpAvgLostRate = 0;     // average
    int32_t nDownMaxLostRate = 0;   // receiving side: highest
    int32_t nDownMinLostRate = 0;   // lowest
    int32_t nDownAvgLostRate = 0;   // average
};

// What setDataSink registers: an object that hands out a core media sink.
class MediaDataSinkHolder {
public:
    virtual ~MediaDataSinkHolder() = default;
    virtual IMediaDataSink* getMediaDataSink() = 0;
};

class MultiAVMPAdaptor {
public:
    // The adaptor, or none when the data container holds no media processor now.
    static std::unique_ptr<MultiAVMPAdaptor> init();
    MultiAVMPAdaptor(const MultiAVMPAdaptor&) = delete;
    MultiAVMPAdaptor& operator=(const MultiAVMPAdaptor&) = delete;

    // The container's processor now (null without one).
    IMultiAVMP* multiAVMP();

    int64_t addSource(uint8_t mediaType, int32_t mediaID, IUnknown* source);
    int64_t removeSource(uint8_t mediaType, int32_t mediaID);
    int64_t removeAllSource();
    int64_t enableAutoAdjust(uint8_t mediaType, int32_t mediaID, bool enable);
    // 0, nothing called, for a missing record.
    int64_t setVideoSource(int32_t sourceIndex, const VideoMaxParamObj* param);
    int64_t enableSend(uint8_t mediaType, int32_t mediaID, bool enable);
    // The render (video) or mixer source (audio) id goes to the processor as 32 bits.
    int64_t startRecvMedia(uint32_t userID, uint8_t mediaType, int32_t mediaID, uint64_t renderID);
    int64_t stopRecvMedia(uint32_t userID, uint8_t mediaType, int32_t mediaID);
    int64_t pauseRecvMedia(uint32_t userID, uint8_t mediaType, int32_t mediaID, bool pause);
    int64_t setDataSink(uint32_t userID, uint64_t userData, uint8_t mediaType, int32_t mediaID,
                        MediaDataSinkHolder* sink);
    // The record is filled from a cleared core record; 0, untouched, without a record.
    int64_t getQosState(MultiavQosStateObj* state);
    int64_t enableReuseUdpPort(bool reuse);
    // Always 0; the output is left as it is.
    int64_t getMixerUserID(uint64_t* userID);
    // The address of the processor pointer as the last call found it.
    IMultiAVMP** getMultiAVMPPtr();

private:
    MultiAVMPAdaptor() = default;

    IMultiAVMP* m_last = nullptr;  // the processor the last look-up found; borrowed
};
