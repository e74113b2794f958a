// What the owner of a screen-share host configures: what is shared and where, the viewers'
// input it accepts, what it offers the viewer, and the picture source for the modes other than
// ready H.264 frames.
#pragma once

#include <cstdint>


// Share modes.
inline constexpr uint32_t kVncShareDesktop = 0;    // the whole desktop
inline constexpr uint32_t kVncShareProcess = 1;    // dwSharedProcessID
inline constexpr uint32_t kVncShareWindow = 2;     // hSharedWnd
inline constexpr uint32_t kVncShareRect = 3;       // rcShare, pixels from the image source
inline constexpr uint32_t kVncShareH264 = 4;       // rcShare, ready H.264 frames

struct VNCHostRect {
    int32_t left, top, right, bottom;
};

struct VNCHostConfig {
    uint32_t nShareMode = 0;
    VNCHostRect rcShare{0, 0, 0, 0};
    uint32_t dwSharedProcessID = 0;
    void* hSharedWnd = nullptr;
    uint8_t bAcceptKeyboardEvent = 1;
    uint8_t bAcceptPointerEvent = 1;
    uint8_t bAcceptClipboard = 1;
    uint8_t bSendClipboard = 0;
    uint8_t bDisableLocalInputs = 0;  // carried, not read
    uint8_t bRemoveWallpaper = 0;     // carried, not read
    uint8_t bRemovePattern = 0;       // carried, not read
    uint8_t bDisableEffects = 0;      // carried, not read
    uint8_t bUseCaptureBlt = 1;       // carried, not read
    uint8_t bUseCopyRect = 1;
    uint8_t bPollConsoleWindows = 1;  // carried, not read
    uint8_t bSupportsLocalCursor = 1;
    uint8_t bSupportsDesktopResize = 1;
    uint8_t bUseMirrorDriver = 0;     // carried, not read
    uint8_t bShareSound = 1;
    int32_t nQualityBias = 0;         // 1: the "video" ladder
    // Pixel source for the modes other than 4: width, height and row stride in pixels; the pixels.
    void* (*imageSource)(int32_t* width, int32_t* height, int32_t* stride) = nullptr;
};
