#include "Classes/MeetingInside/ContactCall/ZMShakeSoundManager.h"

#include "Classes/records/AppShell.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/SystemSounds.h"
#include "platform/foundation/Bundle.h"

using namespace zmplatform;

ZMShakeSoundManager::~ZMShakeSoundManager() { stopPlaySound(); }

void ZMShakeSoundManager::startPlaySound() { startPlaySound(kRingTone); }

void ZMShakeSoundManager::startPlaySound(const std::string& resource) {
    if (m_audioPlayer) return;
    const std::string path = Bundle::main().pathForResource(resource, "");
    if (path.empty()) {
        debugPrint("ring tone " + resource + " not found: ringing silently");
        return;
    }
    std::string error;
    std::shared_ptr<AVAudioPlayer> player = AVAudioPlayer::initWithContentsOfFile(path, &error);
    if (!player) {
        debugPrint("ring tone " + resource + " cannot be played: " + error);
        return;
    }
    m_audioPlayer = player;
    m_audioPlayer->prepareToPlay();
    m_audioPlayer->play();
}

void ZMShakeSoundManager::stopPlaySound() {
    if (!m_audioPlayer) return;
    m_audioPlayer->stop();
    m_audioPlayer.reset();
}

void ZMShakeSoundManager::startShake() {
    AudioServicesAddSystemSoundCompletion(kSystemSoundID_Vibrate,
                                          [](SystemSoundID id) { AudioServicesPlaySystemSound(id); });
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
}

void ZMShakeSoundManager::stopShake() { AudioServicesRemoveSystemSoundCompletion(kSystemSoundID_Vibrate); }
