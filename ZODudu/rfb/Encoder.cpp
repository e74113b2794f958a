#include "ZODudu/rfb/Encoder.h"

#include "ZODudu/rfb/ClassicEncoders.h"
#include "ZODudu/rfb/EncodingTable.h"
#include "ZODudu/rfb/Tight.h"
#include "ZODudu/rfb/Video.h"
#include "ZODudu/rfb/ZRLE.h"

namespace rfb {

namespace {

EncodingTable<Encoder::CreateFn> encoders;

struct BuiltinEncoder {
    int encoding;
    Encoder::CreateFn create;
};

// Registered in this order by the first EncoderInit.
const BuiltinEncoder builtinEncoders[] = {
    {encodingRaw, RawEncoder::create},
    {encodingRRE, RREEncoder::create},
    {encodingHextile, HextileEncoder::create},
    {encodingZRLE, ZRLEEncoder::create},
    {encodingTight, vncEncodeTight::create},
    {encodingVideo, VideoEncoder::create},
};

}  // namespace

int EncoderInit::count = 0;

Encoder::~Encoder() = default;

int Encoder::NumCodedRects(const Rect&) { return 1; }

bool Encoder::supported(unsigned int n) { return encoders.has(n); }

Encoder* Encoder::createEncoder(unsigned int n, SMsgWriter* writer) {
    CreateFn fn = encoders.get(n);
    return fn ? fn(writer) : nullptr;
}

void Encoder::registerEncoder(unsigned int n, CreateFn createFn) {
    encoders.set(n, createFn, "encoder", "Encoder::registerEncoder: encoding out of range");
}

EncoderInit::EncoderInit() {
    if (count++ != 0) return;
    for (const BuiltinEncoder& b : builtinEncoders)
        if (b.create) Encoder::registerEncoder(unsigned(b.encoding), b.create);
}

}  // namespace rfb
