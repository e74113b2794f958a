// The receiving side of a shared media file (a participant playing a file to the room, with its
// own audio and video share ids): given the share, the adaptor adds a playback source on the
// audio device and asks the media processor for the sound, binds its render adaptor to the
// manager that fits the sharer (the local one of the video id for the local user, the remote one
// otherwise), adds a render in the share's view in display mode 3 (written back to the
// configuration when it was another) and asks for the video; it undoes all of it when the share
// stops. The media-share screen owns one, feeds it the meeting's media-share state events through
// OnMediaShareInfo and learns of the first picture through getDataBlock.
//
// Results: 0 started; -1 nothing to receive, no share, no playback source or a sharer missing
// from the user list; -2 no render manager for the sharer; -3 the render was refused; other
// values are the media processor's own. Video is asked for only while the app is active.
//
// Destruction stops the reception whenever a share is held (its source, render and streams are
// released), not only once a picture came.
//
// Threads: main thread only, the render messages included (the render adaptor posts them there).
// Made with make(), as it is the weakly held target of its render adaptor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/VideoRenderManagerAdaptor.h"
#include "platform/foundation/Value.h"

// A shared media stream as the meeting room describes it.
struct MediaShareInfo {
    uint64_t nShareUserID = 0;     // who shares; 0 = no share
    uint8_t bAudioShareID = 0;     // media id of the shared sound; 0 = none
    uint8_t bVideoShareID = 0;     // media id of the shared video; 0 = none
    uint8_t bMediaShareState = 0;  // 0 stopped; 1 and 2 running
    void* hWndParent = nullptr;    // the view the video is drawn in
};

class mediaShareAdaptor : public std::enable_shared_from_this<mediaShareAdaptor> {
public:
    static std::shared_ptr<mediaShareAdaptor> make();
    ~mediaShareAdaptor();
    mediaShareAdaptor(const mediaShareAdaptor&) = delete;
    mediaShareAdaptor& operator=(const mediaShareAdaptor&) = delete;

    // A change of the meeting's media-share state; isStart when the share begins (the screen held
    // no share before). A stop (state 0, not a start) stops and answers -1; a later change while
    // the sound is received answers 0 for states 1 and 2 (-1 otherwise) and changes nothing;
    // anything else (re)starts with the info.
    int64_t OnMediaShareInfo(const MediaShareInfo& info, bool isStart);
    // Stops a share held first.
    int64_t startMediaShare(const MediaShareInfo& info);
    void stopMediaShare();
    void clearInfo();
    int64_t startRecvMedia();
    void stopRecvMedia();
    int64_t startRecvShareAudio();
    int64_t startRecvShareVideo();
    int64_t startAudioShare();
    int64_t startVideoShare();
    void stopAudioShare();
    void stopVideoShare();
    // The render messages' action: runs getDataBlock at the first one of a reception; true.
    bool mediavideoDataCallback(const zmplatform::Value& message);
    bool isGetMediaData() const { return m_gotData; }

    const MediaShareInfo& info() const { return m_info; }
    uint64_t int_AudioSourceID() const { return m_audioSourceID; }
    int64_t nVideoRenderID() const { return m_videoRenderID; }
    const std::function<void()>& getDataBlock() const { return m_getDataBlock; }
    void setGetDataBlock(std::function<void()> block) { m_getDataBlock = std::move(block); }
    VideoRenderManagerAdaptor& videoRender() { return *m_videoRender; }

private:
    mediaShareAdaptor();
    bool Holding() const { return m_info.nShareUserID != 0; }

    MediaShareInfo m_info;
    uint64_t m_audioSourceID = 0;
    int64_t m_videoRenderID = 0;
    std::function<void()> m_getDataBlock;
    std::unique_ptr<VideoRenderManagerAdaptor> m_videoRender;
    bool m_gotData = false;
};
