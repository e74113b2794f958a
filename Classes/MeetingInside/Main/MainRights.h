// The local user's rights the meeting's main screen asks before it acts or draws a button, read
// at the moment of the question. By default they come from RolePermissionManager's permission
// objects; setSource replaces the reader (a screen test sets the rights it needs directly).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

struct MainRights {
    bool audio = false;                  // audio permission object's enable
    int64_t broadcastOwnAudio = 0;       // 0 no, 1 directly, 2 by request
    bool stopBroadcastOwnAudio = false;
    bool video = false;                  // video permission object's enable
    int64_t broadcastOwnVideo = 0;       // 0 no, 1 directly, 2 by request
    bool stopBroadcastOwnVideo = false;
    bool share = false;                  // share permission object's enable
    bool whiteBoard = false;             // share permission object's whiteBoard
    bool whiteBoardShare = false;        // share permission object's whiteBoardShare
    bool screenShare = false;            // share permission object's screenShare (share the device screen)
    bool participant = false;            // view the participants
    bool chat = false;

    // The rights now.
    static MainRights current();
    // Replaces the reader; an empty one puts the permission manager's back.
    static void setSource(std::function<MainRights()> source);
};
