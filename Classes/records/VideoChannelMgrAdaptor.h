// The video channels of one participant as the screens see them: a channel record and the
// adaptor over the participant's core channel manager (meetingcore/records/VideoChannel.h).
//
// The adaptor owns a copy of the core manager that the user converter made when the user record
// was filled from the core: reads answer the state of that moment, writes change the copy and
// reach the core when the user record is written back. An adaptor that holds no manager answers
// false, 0, 255 or none and changes nothing. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CVideoChannelManager;

// One video channel of a participant; bID is also its key in the channel map.
class VideoChannelObj {
public:
    int32_t nCapDevIndex = 0;
    int32_t nOperation = 0;
    uint8_t bID = 0;
    uint8_t bState = 0;  // 1 waiting, 2 done
    uint8_t bHasVideo = 0;
    uint8_t bRecvVideo = 0;  // the local client receives it
    std::string strName;
};

// Channels by channel id.
using VideoChannelObjMap = std::map<int64_t, std::shared_ptr<VideoChannelObj>>;

class VideoChannelMgrAdaptor {
public:
    VideoChannelMgrAdaptor() = default;
    VideoChannelMgrAdaptor(const VideoChannelMgrAdaptor&) = delete;
    VideoChannelMgrAdaptor& operator=(const VideoChannelMgrAdaptor&) = delete;
    // Deletes the manager it holds.
    ~VideoChannelMgrAdaptor();

    // The manager answered from, or null.
    CVideoChannelManager* videoChannelManager() const { return m_manager; }
    // Takes ownership of manager (may be null); the manager held before is deleted unless it is
    // the same one.
    void setVideoChannelManager(CVideoChannelManager* manager);

    // The channel exists and the local client receives it.
    bool isRecvVideo(uint8_t channelID) const;
    // Some channel is received.
    bool isRecvVideo() const;
    // Stores the record as a new channel under its bID, replacing every field (and both texts) of
    // a channel already stored there. A null record adds nothing.
    void addChannel(const VideoChannelObj* channel);
    void rmvChannel(uint8_t channelID);
    // Does nothing.
    void operateAllChannel(int32_t operation);
    void clear();
    // Reports for each done channel (state 2) that this user's video there is off (state 0),
    // through the writer the core registered with CVideoChannelManager::SetStateWriter. The map
    // is unchanged.
    void clearStateDone(uint64_t userID);
    // Replaces every field of the channel stored under channelID by the record's (the key
    // stays); false when there is no such channel or no record.
    bool motifyChannel(uint8_t channelID, const VideoChannelObj* channel);
    // Reads the channel into the record: a missing channel sets the record's numbers to 0 and
    // keeps its name. Whether the channel exists; false also for a null record.
    bool getChannel(uint8_t channelID, VideoChannelObj* channel) const;
    // The channel's state; 255 when there is no such channel.
    uint8_t getChannelState(uint8_t channelID) const;
    bool setChannelState(uint8_t channelID, uint8_t state);
    bool setChannelDevIndex(uint8_t channelID, int32_t index);
    bool hasStateDone() const;     // some channel is in state 2
    bool hasStateWaiting() const;  // some channel is in state 1
    uint64_t getChannelCount() const;
    void setCurVirtualDev(int32_t device);
    // -1 for a manager never given one (and without a manager).
    int32_t getCurVirtualDev() const;
    // A new map of new channel records; null without a manager.
    std::shared_ptr<VideoChannelObjMap> getChannelMap() const;
    // Some channel exists.
    bool hasVideo() const;

private:
    CVideoChannelManager* m_manager = nullptr;
};
