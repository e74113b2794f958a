// IScreenCapService: one screen capture source shared among several consumers, each with its own
// frame rate (ScreenCapServiceImpl.h). The source and sink interfaces are the platform's
// (platform/screen/IScreenCapture.h).
//
// Results: 0, or 0x80004003 for a null pointer.
#pragma once

#include "framecore/framework/FrameUnknown.h"
#include "platform/screen/IScreenCapture.h"

// {B243EF1E-08DC-4A86-95C5-010867FAED36}
inline constexpr _GUID IID_IScreenCapService = {0xB243EF1E, 0x08DC, 0x4A86, {0x95, 0xC5, 0x01, 0x08, 0x67, 0xFA, 0xED, 0x36}};

struct IScreenCapService : public IUnknown {
    virtual HRESULT AddScreenDataSink(IScreenDataSink* sink) = 0;
    virtual HRESULT RemoveScreenDataSink(IScreenDataSink* sink) = 0;
    // 1 to 60 pictures a second (more is 60; 0 changes nothing).
    virtual HRESULT SetScreenDataSinkFrameRate(IScreenDataSink* sink, unsigned fps) = 0;
    // The source is not owned; null forgets it without calling it.
    virtual HRESULT SetScreenCaptureSrc(IScreenCaptureSrc* source) = 0;

protected:
    virtual ~IScreenCapService() = default;
};
