// One room of the room list as its cell shows it: the texts made from the room's record, and
// the transfer text that opens the room editor for it.
//
//   name          the room's roomName
//   countString   "<curUserCount>/<maxUserCount>" (3 of 50 users: "3/50")
//   roomIDString  "<meetingroomid>:<roomId>"
//   roleString    "<myrole>:<role name>" for the user's right 1 (observer), 2 (participant) or
//                 3 (host), read as the integer value of the record's userRight text (leading
//                 blanks and a sign, then digits; anything else reads 0); "" for any other right
//   urlData       "(editType:1,roomID:<roomId>)", the editor command's input for this room
//
// The texts are made once, when the item is made; the item does not change afterwards except
// for its editor command, which the room list sets on every item it makes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/reactive/Command.h"

class TagRoomInfoObj;

class RoomListInfoViewModel : public zmplatform::Object {
public:
    using EditorCommand = zmplatform::rx::Command<std::string, zmplatform::rx::Unit>;

    // The localised texts the items are made with, looked up once for a whole answer.
    struct Texts {
        std::string roomId;             // "meetingroomid"
        std::string role;               // "myrole"
        std::vector<std::string> roles; // "UserRightObservers", "UserRightParticipant", "UserRightHost"
        static Texts current();
    };

    // initWithRoomInfo: a null record is read as an empty one.
    explicit RoomListInfoViewModel(std::shared_ptr<TagRoomInfoObj> roomInfo);
    RoomListInfoViewModel(std::shared_ptr<TagRoomInfoObj> roomInfo, const Texts& texts);
    static std::shared_ptr<RoomListInfoViewModel> initWithRoomInfo(std::shared_ptr<TagRoomInfoObj> roomInfo);

    const std::shared_ptr<TagRoomInfoObj>& roomInfo() const { return m_roomInfo; }
    const std::string& name() const { return m_name; }
    const std::string& countString() const { return m_countString; }
    const std::string& roomIDString() const { return m_roomIDString; }
    const std::string& roleString() const { return m_roleString; }
    const std::string& urlData() const { return m_urlData; }

    // The role names by right (right 1 first), made on first use and kept.
    const std::vector<std::string>& roles();
    void setRoles(std::vector<std::string> roles) { m_roles = std::move(roles); }

    const std::shared_ptr<EditorCommand>& editorMeetingCommand() const { return m_editor; }
    void setEditorMeetingCommand(std::shared_ptr<EditorCommand> command) { m_editor = std::move(command); }

    // The name folded for the search (RoomListViewModel::foldForSearch), made on first use.
    const std::string& searchKey() const;

    // The integer value of a text as the role line reads it.
    static int64_t integerValue(const std::string& text);

private:
    std::shared_ptr<TagRoomInfoObj> m_roomInfo;
    std::string m_name, m_countString, m_roomIDString, m_roleString, m_urlData;
    std::vector<std::string> m_roles;
    std::shared_ptr<EditorCommand> m_editor;
    mutable std::optional<std::string> m_searchKey;
};
