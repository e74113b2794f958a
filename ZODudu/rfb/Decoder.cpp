#include "ZODudu/rfb/Decoder.h"

#include "ZODudu/rfb/ClassicDecoders.h"
#include "ZODudu/rfb/EncodingTable.h"
#include "ZODudu/rfb/Tight.h"
#include "ZODudu/rfb/Video.h"
#include "ZODudu/rfb/ZRLE.h"

namespace rfb {

namespace {

EncodingTable<Decoder::CreateFn> decoders;

struct BuiltinDecoder {
    int encoding;
    Decoder::CreateFn create;
};

// Registered in this order by the first DecoderInit.
const BuiltinDecoder builtinDecoders[] = {
    {encodingRaw, RawDecoder::create},
    {encodingRRE, RREDecoder::create},
    {encodingHextile, HextileDecoder::create},
    {encodingZRLE, ZRLEDecoder::create},
    {encodingTight, vncDecodeTight::create},
    {encodingVideo, VideoDecoder::create},
};

}  // namespace

int DecoderInit::count = 0;

Decoder::~Decoder() = default;

bool Decoder::supported(unsigned int n) { return decoders.has(n); }

Decoder* Decoder::createDecoder(unsigned int n, CMsgReader* reader) {
    CreateFn fn = decoders.get(n);
    return fn ? fn(reader) : nullptr;
}

void Decoder::registerDecoder(unsigned int n, CreateFn createFn) {
    decoders.set(n, createFn, "decoder", "Decoder::registerDecoder: encoding out of range");
}

DecoderInit::DecoderInit() {
    if (count++ != 0) return;
    for (const BuiltinDecoder& b : builtinDecoders)
        if (b.create) Decoder::registerDecoder(unsigned(b.encoding), b.create);
}

}  // namespace rfb
