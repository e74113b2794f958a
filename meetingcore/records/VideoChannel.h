// The video channels of one room user: a map from channel id to channel, plus the current
// virtual device the screen layer's channel adapter keeps with it. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// One video channel of a user.
struct VideoChannel {
    int32_t nCapDevIndex = 0;   // capture device index
    int32_t nOperation = 0;     // operation value kept for the screen layer
    uint8_t bID = 0;            // channel id, the key in the manager
    uint8_t bState = 0;         // 0 closed, 1 waiting for approval, 2 open
    uint8_t bHasVideo = 0;      // the channel has a source
    uint8_t bRecvVideo = 0;     // the local client receives it
    std::string strName;        // device or channel name
    std::string strExtName;     // kept and copied with the channel; no message fills it
};

// Where CVideoChannelManager::ClearStateDone reports a user's channel state to the room.
// The conference message writer implements it and registers itself with
// CVideoChannelManager::SetStateWriter while it is alive.
class IUserVideoStateWriter {
public:
    virtual void WriteUserVideoState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) = 0;

protected:
    ~IUserVideoStateWriter() = default;
};

class CVideoChannelManager {
public:
    typedef std::map<uint32_t, VideoChannel> ChannelMap;

    enum : uint8_t { STATE_CLOSED = 0, STATE_WAITING = 1, STATE_DONE = 2, STATE_UNKNOWN = 255 };

    CVideoChannelManager() = default;
    CVideoChannelManager(const CVideoChannelManager&) = default;
    CVideoChannelManager& operator=(const CVideoChannelManager&) = default;
    virtual ~CVideoChannelManager() = default;

    // Whether the channel exists and the local client receives it.
    virtual bool IsRecvVideo(uint8_t bID) const;
    // Whether some channel is received.
    virtual bool IsRecvVideo() const;
    // Stores a copy under its id; an existing channel of that id takes all the new fields.
    virtual void AddChannel(const VideoChannel& channel);
    // Erases the channel; false when there is none of that id.
    virtual bool RemoveChannel(uint8_t bID);
    virtual void Clear();
    // Tells the room that every open channel of this user is closed (state 0). The local
    // states stay until the room answers.
    virtual void ClearStateDone(uint32_t dwUserID);
    // Overwrites every field of the channel stored under bID (its bID byte included, the
    // key stays); false when there is none of that id.
    virtual bool ModifyChannel(uint8_t bID, const VideoChannel& channel);
    // Copies the channel out; false (out untouched) when there is none of that id.
    virtual bool GetChannel(uint8_t bID, VideoChannel& channel) const;
    // The channel's state, STATE_UNKNOWN (255) when there is none of that id.
    virtual uint8_t GetChannelState(uint8_t bID) const;
    virtual bool SetChannelState(uint8_t bID, uint8_t bState);
    virtual bool SetChannelDevIndex(uint8_t bID, int32_t nCapDevIndex);
    // Some channel is open (state 2).
    virtual bool HasStateDone() const;
    // Some channel waits for approval (state 1).
    virtual bool HasStateWaiting() const;
    virtual uint32_t GetChannelCount() const;
    virtual ChannelMap& GetChannelMap();
    const ChannelMap& GetChannelMap() const { return m_mapChannel; }

    int32_t GetCurVirtualDev() const { return m_nCurVirtualDev; }
    void SetCurVirtualDev(int32_t nDev) { m_nCurVirtualDev = nDev; }

    // The process-wide writer ClearStateDone reports through (null: nothing is sent).
    static void SetStateWriter(IUserVideoStateWriter* pWriter);
    static IUserVideoStateWriter* GetStateWriter();

private:
    int32_t m_nCurVirtualDev = -1;
    ChannelMap m_mapChannel;
};
