#include "ZODudu/rfb/SMsgReader.h"

#include <memory>
#include <vector>

#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/SMsgHandler.h"

namespace rfb {

IntParameter maxCutText("MaxCutText", "Maximum permitted length of an incoming clipboard update", 256 * 1024);

void SMsgReader::readSetPixelFormat() {
    is->skip(3);
    PixelFormat pf;
    pf.read(is);
    handler->setPixelFormat(pf);
}

void SMsgReader::readSetEncodings() {
    is->skip(1);
    int n = is->readU16();
    std::vector<rdr::U32> encodings(size_t(n) + 1);  // never empty, so data() is never null
    for (int i = 0; i < n; i++) encodings[size_t(i)] = is->readU32();
    handler->setEncodings(n, encodings.data());
}

void SMsgReader::readFramebufferUpdateRequest() {
    bool inc = is->readU8() != 0;
    int x = is->readU16();
    int y = is->readU16();
    int w = is->readU16();
    int h = is->readU16();
    handler->framebufferUpdateRequest(Rect(x, y, x + w, y + h), inc, true);
}

void SMsgReader::readKeyEvent() {
    bool down = is->readU8() != 0;
    is->skip(2);
    rdr::U32 key = is->readU32();
    handler->keyEvent(key, down);
}

void SMsgReader::readPointerEvent() {
    int mask = is->readU8();
    int x = is->readU16();
    int y = is->readU16();
    handler->pointerEvent(Point(x, y), mask);
}

void SMsgReader::readClientCutText() {
    is->skip(3);
    rdr::U32 len = is->readU32();
    int limit = maxCutText;
    if (limit < 0 || len > rdr::U32(limit)) {
        skipU32Bytes(is, len);
        return;
    }
    std::vector<rdr::U8> text = readText(is, len);
    handler->clientCutText(reinterpret_cast<const char*>(text.data()), int(len));
}

void SMsgReaderV3::readClientInit() {
    bool shared = is->readU8() != 0;
    handler->clientInit(shared);
}

void SMsgReaderV3::readMsg() {
    int msgType = is->readU8();
    switch (msgType) {
        case msgTypeSetPixelFormat: readSetPixelFormat(); break;
        case msgTypeSetEncodings: readSetEncodings(); break;
        case msgTypeFramebufferUpdateRequest: readFramebufferUpdateRequest(); break;
        case msgTypeKeyEvent: readKeyEvent(); break;
        case msgTypePointerEvent: readPointerEvent(); break;
        case msgTypeClientCutText: readClientCutText(); break;
        default: throw rdr::Exception("unknown message type");
    }
}

}  // namespace rfb
