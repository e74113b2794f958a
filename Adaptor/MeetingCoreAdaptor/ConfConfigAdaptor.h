// The conference core's configuration (CConfConfig) as the screens see it: each operation
// converts between an app record and the core's structure of one section, calls one operation of
// the core and hands back its result. Every section write is stored and saved by the core at once.
// The adaptor keeps no setting of its own; the data-container adaptor makes the one instance
// over the container's configuration object (borrowed: the container owns it for the life of
// the process).
//
// Results: the core's (true for every read and write, except a video write or a camera
// operation for a media id above 5 and an unknown custom parameter); false, with nothing
// written and the core not called, for a missing record or without a configuration object.
// A missing record given to a read answers false (ReadLoginParam and ReadNetParam still ask the
// core first). Media ids arrive as numbers: a negative one, and one above 5 for a write or a
// camera operation, answers false; a video read above 5 reads the last slot, as the core does.
//
// Texts from the core are UTF-8; the sections this adaptor converts itself replace each record
// text with the core's (an empty core text, or one that is not UTF-8, empties it). Writes start
// from the section the core holds and overwrite what the record carries, so values the record
// does not carry (the network proxy when the record has none, the voice-prompt switch of the
// message notification) keep their stored value. The OEM texts are the exception: they are
// written and compared from a fresh structure, whose text the record does not carry stays empty.
//
// Threads: the core's configuration object is used on the main thread and takes no lock; so
// is this adaptor. The borrowed pointer is atomic, so replacing it from another thread is safe,
// but a call under way still uses the old one. No lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/OEMInfoRecord.h"
#include "Classes/records/PreferenceRecords.h"
#include "meetingcore/core/ConfConfig.h"
#include "platform/foundation/Object.h"

class ConfConfigAdaptor : public zmplatform::Object {
public:
    static std::shared_ptr<ConfConfigAdaptor> initWithConfig(IConfConfig* config);

    IConfConfig* confConfig() const { return m_config.load(); }
    void setConfConfig(IConfConfig* config) { m_config.store(config); }

    // ---- general ----
    bool isHardwareClient();
    bool saveConfig();
    bool loadClientConfig();
    void SetDeviceID(const std::string& deviceID);
    // The value of a custom parameter of the client configuration; value is emptied first.
    bool ReadAppCustomParam(const std::string& name, std::string* value);
    // On the core's success each entry is stored into found (number -> name).
    bool SearchP2PSoftware(std::map<uint64_t, std::string>* found);

    // ---- client and room configuration ----
    bool ReadClientConfig(ClientConfigObj* config);
    bool WriteClientConfig(const ClientConfigObj* config);
    void AdjustByRoomConfig(const RoomConfigObj* room);

    // ---- login, network, video, audio, camera, caption ----
    bool ReadLoginParam(LoginParamObj* param);
    bool WriteLoginParam(const LoginParamObj* param);
    bool ReadNetParam(NetworkParamObj* param);
    bool WriteNetParam(const NetworkParamObj* param);
    // The current network parameters (the same as ReadNetParam).
    void GetDefaultNetParam(NetworkParamObj* param);
    bool ReadVideoParam(VideoParamObj* param, int64_t mediaID);
    bool WriteVideoParam(const VideoParamObj* param, int64_t mediaID);
    void GetDefaultVideoParam(VideoParamObj* param);
    bool ReadAudioParam(AudioParamObj* param);
    bool WriteAudioParam(const AudioParamObj* param);
    void GetDefaultAudioParam(AudioParamObj* param);
    bool ReadCameraParam(CameraParamObj* param, int64_t mediaID);
    bool WriteCameraParam(const CameraParamObj* param, int64_t mediaID);
    bool ReadCaptionParam(CaptionParamObj* param);
    bool WriteCaptionParam(const CaptionParamObj* param);

    // ---- sections converted here ----
    bool ReadSysParam(SysParamObj* param);
    bool WriteSysParam(const SysParamObj* param);
    // The two texts are the snapshot folder and the test-sound file.
    bool ReadAVParam(AVParamObj* param);
    bool WriteAVParam(const AVParamObj* param);
    bool ReadFileParam(FileParamObj* param);
    bool WriteFileParam(const FileParamObj* param);
    bool ReadRecordParam(RecordParamObj* param);
    bool WriteRecordParam(const RecordParamObj* param);
    bool ReadLocalRecordParam(LocalRecordParamObj* param);
    bool WriteLocalRecordParam(const LocalRecordParamObj* param);
    // The core's play list is appended to the record's (not emptied first); a write replaces the
    // core's list with the record's.
    bool ReadMediaShareParam(MediaShareParamObj* param);
    bool WriteMediaShareParam(const MediaShareParamObj* param);
    bool ReadMsgNotifyParam(MsgNotifyParamObj* param);
    bool WriteMsgNotifyParam(const MsgNotifyParamObj* param);
    void GetDefaultMsgNotifyParam(MsgNotifyParamObj* param);
    bool ReadOSDParam(VideoOSDParamObj* param);
    bool WriteOSDParam(const VideoOSDParamObj* param);
    void GetDefaultOSDParam(VideoOSDParamObj* param);
    bool ReadDocShareParam(DocShareParamObj* param);
    bool WriteDocShareParam(const DocShareParamObj* param);
    // The watermark is a 32-bit value: a write keeps the low 32 bits, a read sign-extends.
    bool ReadWaterMarkParam(int64_t* value);
    bool WriteWaterMarkParam(int64_t value);
    bool ReadHotKeyDefParam(HotKeyDefObj* param);
    bool WriteHotKeyDefParam(const HotKeyDefObj* param);
    bool GetDefaultHotKeyDefParam(HotKeyDefObj* param);
    // A read leaves a record text as it is where the core's is empty.
    bool ReadOEMInfoParam(tagOEMInfoObj* info);
    bool WriteOEMInfoParam(const tagOEMInfoObj* info);
    // True only when every stored text equals the record's, the one the record does not carry
    // (stored empty by WriteOEMInfoParam) included.
    bool IsEqualOEMInfo(const tagOEMInfoObj* info);

    // The conversions of the sections above, core to record (false for a missing record).
    static bool msgNotifyParamToObj(const MsgNotifyParam& in, MsgNotifyParamObj* out);
    static bool videoOSDParamToObj(const VideoOSDParam& in, VideoOSDParamObj* out);
    static bool hotKeyParamToObj(const HotKeyDef& in, HotKeyDefObj* out);
    // Record to core OEM structure: every text the record has; false without a structure or record.
    static bool octocpp_oemInfo(const tagOEMInfoObj* in, tagOEMInfo* out);

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    explicit ConfConfigAdaptor(IConfConfig* config) : m_config(config) {}

private:
    std::atomic<IConfConfig*> m_config;
};
