// The ids of the messages clients send each other inside user-to-user data (6700): the "id"
// attribute of its "msg" element. One table for the writer and the reader, so that what one
// client writes is what another reads. Internal to the conference protocol.
#pragma once

#include <cstdint>

namespace confmsg {

enum UserDataSubID : uint16_t {
    SUB_VNC_CONTROL_STATE = 6701,
    SUB_CONTROL_CAMERA = 6702,
    SUB_SET_VIDEO_PARAM = 6705,
    SUB_TRANS_DATA_RECEIVE_INFO = 6706,  // file receive state
    SUB_SET_VVDEV = 6707,
    SUB_CAMERA_PARAM_REQ = 6708,
    SUB_CAMERA_PARAM_REP = 6709,
    SUB_SET_CAMERA_PARAM = 6710,
    SUB_AUDIO_PARAM_REQ = 6718,
    SUB_AUDIO_PARAM_REP = 6719,
    SUB_VIDEO_PARAM_REP = 6720,
    SUB_START_QUICK_ROLLCALL = 6721,
    SUB_STOP_QUICK_ROLLCALL = 6722,
    SUB_ACK_QUICK_ROLLCALL = 6723,
    SUB_SET_AUDIO_PARAM = 6735,
    SUB_VIDEO_PARAM_REQ = 6737,
    SUB_VIDEO_POLL_PRE_NOTIFY = 6738,
    SUB_START_VOTE = 6739,
    SUB_STOP_VOTE = 6740,
    SUB_CLOSE_VOTE = 6741,
    SUB_BRD_VOTE_RESULT = 6742,
    SUB_VOTE_RESULT = 6743,
    SUB_CLIENT_WATERMARK = 6748,
    SUB_CLIENT_WATERMARK_RET = 6749,
    // Not user-to-user data: the inner message of the room data (6519 out, 6619 in) that
    // carries the watermark state.
    SUB_WATERMARK_STATE = 6750,
    SUB_GET_WND_STATE_REQ = 6752,
    SUB_WND_STATE = 6753,
    SUB_SET_WND_STATE_REP = 6754,
    SUB_GET_VIDEO_POLLING_REQ = 6755,
    SUB_VIDEO_POLLING = 6756,
    SUB_SET_VIDEO_POLLING_REP = 6757,
};

}  // namespace confmsg
