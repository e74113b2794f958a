// The audio level monitor: samples the level of each listed user every 200 ms, averages each
// user's levels over a window of two seconds (ten passes) and reports the loudest user whose
// average reaches the threshold (40).
//
// Lifecycle: made with the data container; it keeps the list of monitored users whether or not
// its thread runs. Start hands it the audio device and the local user (read by the starting
// thread; the monitor's own thread never reads the room user list) and starts the thread, which
// runs until StopThread (the destructor stops it too). The monitor holds a counted reference to
// the audio device from SetSource (or Start) until the next SetSource or its destruction, so a
// device released by its holder while the monitor samples it stays valid until then.
//
// Threads and locks: one lock, m_lock, guards the user list and the audio device and local user
// id, and is held during each sampling pass, in which the audio device's energy getters are
// called (they must not call back into the monitor). The device's last Release runs outside the
// lock. The samples and averages belong to the monitor's thread (or, while no thread runs, to
// whoever calls the steps). The callback runs on the monitor's thread without the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "meetingcore/records/ConfRecords.h"

struct IAudioDevice;

class AudioEnergy : public WBASELIB::WThread {
public:
    static constexpr int32_t kPeriodUs = 200000;
    static constexpr int32_t kWindowUs = 2000000;
    static constexpr int32_t kThreshold = 40;

    // Receives the loudest user of a window and its average level.
    typedef std::function<void(uint64_t userID, int32_t level)> Callback;

    AudioEnergy() = default;
    ~AudioEnergy() override;
    AudioEnergy(const AudioEnergy&) = delete;
    AudioEnergy& operator=(const AudioEnergy&) = delete;

    // The user list: a record replaces the one with the same dwUserID, else it is appended.
    void AddUser(const RoomUserInfo& user);
    void RemoveUser(uint32_t userID);
    void ClearUser();
    std::vector<RoomUserInfo> GetUsers() const;

    // Set before the thread starts.
    void SetCallback(Callback callback) { m_callback = std::move(callback); }
    // What the steps sample: the audio device (a counted reference is kept; the one held before
    // is released; null lets go) and the id of the local user, whose level is the capture level.
    void SetSource(IAudioDevice* audio, uint64_t localUserID);
    // SetSource from the local user's record, then starts the thread; false when it does not
    // start (it runs already).
    bool Start(IAudioDevice* audio, const RoomUserInfo& localUser);

    uint32_t ThreadProcEx() override;

    // One sampling pass: the level of every listed user; levels of at least the threshold are
    // kept for the window.
    void GetAudioEnergy();
    // Ends a window of the given number of passes: a user with at least passes / 3 samples gets
    // the average of those above the threshold; the samples are emptied.
    void CalcAverageEnergy(int32_t passes);
    // The averages of the last window, by user id.
    const std::map<uint64_t, int32_t>& GetAverages() const { return m_averages; }
    // The loudest user of the last window: the first in id order whose average no later user
    // exceeds; user 0 at level 0 when there are no averages.
    std::pair<uint64_t, int32_t> GetLoudest() const;

private:
    mutable WBASELIB::WLock m_lock;
    std::list<RoomUserInfo> m_users;                      // guarded by m_lock
    IAudioDevice* m_pAudioDevice = nullptr;               // counted; guarded by m_lock
    uint64_t m_localUserID = 0;                           // guarded by m_lock
    RoomUserInfo m_localUser;                             // set before the thread starts
    Callback m_callback;                                  // set before the thread starts
    std::map<uint64_t, std::vector<int32_t>> m_samples;   // the sampling thread's
    std::map<uint64_t, int32_t> m_averages;               // the sampling thread's
};
