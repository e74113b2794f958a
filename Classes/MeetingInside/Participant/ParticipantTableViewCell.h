// A row of the participant list (nib "ParticipantTableViewCell", reuse identifier
// "UserListCellIdentifier"): the role icon, the name, and the apply-for-presenter, microphone
// and camera buttons bound to the row's item view model. The list sets the item view model's
// user and entrance style for every row it shows; the buttons follow its signals and run its
// commands.
//
// Name line: the presenter's in "F0562C", others in "28282D"; the local user's name is followed
// by the "Me" suffix in grey at 11 points. Role icon: presenter, else telephone participant,
// else chair, else none. The microphone and camera images follow the user's live states. With
// video disabled by the client configuration (product type 2) the camera button is hidden and
// the microphone button sits 5 points from the trailing edge (53 otherwise).
//
// Camera list: a tap on the camera button of a participant with several cameras, after the
// camera command ran, opens the list of his cameras (one list for all rows, the newest
// replacing an older one). It follows his channels, shrinking or closing when none is left,
// and closes when he leaves the room.
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/MeetingInside/AV/VideoListViewController.h"
#include "Classes/MeetingInside/Participant/ParticipantItemViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class ParticipantTableViewCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kNibName = "ParticipantTableViewCell";
    static constexpr const char* kReuseIdentifier = "UserListCellIdentifier";

    explicit ParticipantTableViewCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                                      std::string reuseIdentifier = kReuseIdentifier);
    ~ParticipantTableViewCell() override;

    // Puts the nib's builder in place (idempotent).
    static void registerNib();

    const std::shared_ptr<ParticipantItemViewModel>& itemViewModel() const { return m_item; }
    // The row's participant: the item view model's user, the name and the role icon.
    void setUser(std::shared_ptr<BaseUser> user);

    zmplatform::UILabel* nameLabel() const { return m_name.get(); }
    zmplatform::UIImageView* roleImageView() const { return m_role.get(); }
    zmplatform::UIButton* videoButton() const { return m_video.get(); }
    zmplatform::UIButton* audioButton() const { return m_audio.get(); }
    zmplatform::UIButton* applyButton() const { return m_apply.get(); }

    // The names of the images shown now ("" for none or unchanged from the start).
    const std::string& roleImageName() const { return m_roleImage; }
    const std::string& audioImageName() const { return m_audioImage; }
    const std::string& videoImageName() const { return m_videoImage; }
    // The microphone button's distance from the row's trailing edge.
    zmplatform::CGFloat audioTrailing() const;

    // The camera button's tap: the command, then the camera list for several cameras.
    void videoButtonTap();
    // The camera list open now (shared by all rows), or null.
    static std::shared_ptr<VideoListViewController> openCameraList();
    // Closes and forgets the open camera list.
    static void closeCameraList(bool animated);

    void layoutSubviews() override;

private:
    void showAudio();
    void showVideo();
    void setVideoImageState(int state);
    void followCameraList();
    void bind();
    void showName();

    std::shared_ptr<ParticipantItemViewModel> m_item;
    std::shared_ptr<zmplatform::UIImageView> m_role;
    std::shared_ptr<zmplatform::UILabel> m_name;
    std::shared_ptr<zmplatform::UIButton> m_video, m_audio, m_apply;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::rx::SerialDisposable m_userBinding;
    std::string m_roleImage, m_audioImage, m_videoImage;
};
