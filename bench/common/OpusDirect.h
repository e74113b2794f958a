// libopus set up by hand the way the audio codec functions set up their Opus encoder, for
// benchmarks that compare our paths with the library called directly.
#pragma once

#include <opus/opus.h>

namespace zmbench {

inline OpusEncoder* DirectOpusEncoder(int bitRate, int rate, int channels) {
    int err = 0;
    OpusEncoder* e = opus_encoder_create(rate, channels, bitRate > 24000 ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP, &err);
    if (e == nullptr) return nullptr;
    opus_encoder_ctl(e, OPUS_SET_BITRATE(bitRate));
    opus_encoder_ctl(e, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    opus_encoder_ctl(e, OPUS_SET_VBR(0));
    opus_encoder_ctl(e, OPUS_SET_VBR_CONSTRAINT(1));
    opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(10));
    opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0));
    opus_encoder_ctl(e, OPUS_SET_FORCE_CHANNELS(OPUS_AUTO));
    opus_encoder_ctl(e, OPUS_SET_DTX(0));
    opus_encoder_ctl(e, OPUS_SET_PACKET_LOSS_PERC(0));
    opus_encoder_ctl(e, OPUS_SET_LSB_DEPTH(16));
    opus_encoder_ctl(e, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_ARG));
    return e;
}

}  // namespace zmbench
