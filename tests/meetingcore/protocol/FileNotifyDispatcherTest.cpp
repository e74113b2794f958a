// The file manager's listener: the room file list kept through the core host, the changes
// handed on to the in-meeting listeners, the log-in result brought to the main loop.
#include "meetingcore/protocol/FileNotifyDispatcher.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "meetingcore/protocol/IConfMainNotify.h"
#include "platform/MainLoop.h"

namespace {

std::string Id(const _GUID& g) { return std::to_string(g.Data1); }
std::string Text(const wchar_t* w) { return std::string(w, w + std::wcslen(w)); }

// A core host that journals the room file list operations.
class FileListHost : public IConfCoreHost {
public:
    SessionEventProcessor* GetSessionEventProcessor(bool) override { return nullptr; }
    int GetJoinRoomType() override { return 0; }
    uint32_t GetLocalUserID() override { return 0; }
    uint16_t GetMainRoomSessionID() override { return 0; }
    ISessionManager2* GetSessionManager() override { return nullptr; }
    void OnUpdateUserPermission(uint32_t, const std::string&, int) override {}
    void AddRoomFile(const WFILELISTITEM& item) override { calls.push_back("add " + Id(item.guidFile)); }
    void DelRoomFile(const _GUID& guid) override { calls.push_back("del " + Id(guid)); }
    void RenameRoomFile(const _GUID& guid, const wchar_t* name) override {
        calls.push_back("rename " + Id(guid) + " " + Text(name));
    }
    void MoveFile(const _GUID& guid, const _GUID& parent) override {
        calls.push_back("move " + Id(guid) + " " + Id(parent));
    }
    std::vector<std::string> calls;
};

// An in-meeting listener writing what it hears, with its tag, into a shared journal.
class Listener : public IConfMainNotify {
public:
    Listener(std::string tag, std::vector<std::string>* journal) : m_tag(std::move(tag)), m_journal(journal) {}
    void OnAddFile(const WFILELISTITEM* item) override { Add("file+ " + Id(item->guidFile)); }
    void OnDelFile(const _GUID* guid) override { Add("file- " + Id(*guid)); }
    void OnAddDir(const WFILELISTITEM* item) override { Add("dir+ " + Id(item->guidFile)); }
    void OnDelDir(const _GUID* guid) override { Add("dir- " + Id(*guid)); }
    void OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) override {
        Add("rename " + Id(guid) + " " + Text(name) + " " + std::to_string(result));
    }
    void OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) override {
        Add("move " + Id(guid) + " " + Id(parent) + " " + std::to_string(result));
    }

private:
    void Add(const std::string& what) { m_journal->push_back(m_tag + ":" + what); }
    std::string m_tag;
    std::vector<std::string>* m_journal;
};

class LoginRecorder : public IConfEventCallback {
public:
    void OnFileServerLoginResult(int r) override { results.push_back(r); }
    std::vector<int> results;
};

class FileDispatch : public ::testing::Test {
protected:
    void SetUp() override { m_oldHost = SetConfCoreHost(&host); }
    void TearDown() override { SetConfCoreHost(m_oldHost); }

    FileListHost host;
    FileNotifyDispatcher dispatcher;
    std::vector<std::string> heard;
    Listener a{"a", &heard}, b{"b", &heard};

private:
    IConfCoreHost* m_oldHost = nullptr;
};

TEST_F(FileDispatch, ChangesKeepTheRoomListAndReachEveryListenerInOrder) {
    dispatcher.AddNotify(&a);
    dispatcher.AddNotify(&b);
    dispatcher.AddNotify(&a);       // once only
    dispatcher.AddNotify(nullptr);  // ignored
    WFILELISTITEM file, folder;
    file.guidFile = _GUID{1, 0, 0, {}};
    folder.guidFile = _GUID{2, 0, 0, {}};
    const _GUID one{1, 0, 0, {}}, two{2, 0, 0, {}};
    dispatcher.OnAddFile(&file);
    dispatcher.OnAddDir(&folder);
    dispatcher.OnRenameRep(&one, L"new.txt", 0);
    dispatcher.OnRenameRep(&one, L"refused.txt", 5);
    dispatcher.OnMoveFileRep(&one, &two, 0);
    dispatcher.OnMoveFileRep(&one, &two, 3);
    dispatcher.OnDelFile(&one);
    dispatcher.OnDelDir(&two);
    EXPECT_EQ((std::vector<std::string>{"add 1", "add 2", "rename 1 new.txt", "move 1 2", "del 1", "del 2"}),
              host.calls)
        << "a refused rename or move changes nothing in the room list";
    EXPECT_EQ((std::vector<std::string>{"a:file+ 1", "b:file+ 1", "a:dir+ 2", "b:dir+ 2", "a:rename 1 new.txt 0",
                                        "b:rename 1 new.txt 0", "a:rename 1 refused.txt 5", "b:rename 1 refused.txt 5",
                                        "a:move 1 2 0", "b:move 1 2 0", "a:move 1 2 3", "b:move 1 2 3", "a:file- 1",
                                        "b:file- 1", "a:dir- 2", "b:dir- 2"}),
              heard);
}

TEST_F(FileDispatch, RemovedListenersHearNothingAndNullArgumentsAreDropped) {
    dispatcher.AddNotify(&a);
    dispatcher.AddNotify(&b);
    dispatcher.RmvNotify(&a);
    dispatcher.RmvNotify(&a);        // unknown now
    dispatcher.RmvNotify(nullptr);
    const _GUID one{1, 0, 0, {}};
    dispatcher.OnDelFile(&one);
    EXPECT_EQ(std::vector<std::string>{"b:file- 1"}, heard);
    heard.clear();
    host.calls.clear();
    dispatcher.OnAddFile(nullptr);
    dispatcher.OnDelFile(nullptr);
    dispatcher.OnAddDir(nullptr);
    dispatcher.OnDelDir(nullptr);
    dispatcher.OnRenameRep(nullptr, L"x", 0);
    dispatcher.OnRenameRep(&one, nullptr, 0);
    dispatcher.OnMoveFileRep(&one, nullptr, 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FileDispatch, WithoutHostTheListenersStillHear) {
    SetConfCoreHost(nullptr);
    dispatcher.AddNotify(&a);
    WFILELISTITEM file;
    dispatcher.OnAddFile(&file);
    EXPECT_EQ(std::vector<std::string>{"a:file+ 0"}, heard);
}

TEST_F(FileDispatch, TheLoginResultReachesTheMainLoop) {
    zmplatform::MainLoop loop;
    LoginRecorder recorder;
    CommonMsgHandler handler(&recorder);
    dispatcher.OnLoginResult(7, 2, true, 0);
    dispatcher.OnLoginResult(7, 2, true, 3);
    EXPECT_TRUE(recorder.results.empty()) << "nothing before the main loop runs";
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<int>{0, 3}), recorder.results);
}

}  // namespace

// A listener may take itself or another out while it hears a change (an adaptor released from
// its delegate's message, and with it the notify it owned): the walk goes on to the listeners
// still in, and never calls one taken out.
TEST_F(FileDispatch, AListenerTakenOutDuringAChangeIsNotCalledForIt) {
    class Remover : public Listener {
    public:
        Remover(std::vector<std::string>* journal, FileNotifyDispatcher* d) : Listener("r", journal), m_d(d) {}
        IConfMainNotify* victim = nullptr;
        void OnAddFile(const WFILELISTITEM* item) override {
            Listener::OnAddFile(item);
            m_d->RmvNotify(victim);
        }

    private:
        FileNotifyDispatcher* m_d;
    };
    struct Case {
        const char* name;
        bool removeSelf;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"another listener, next in line", false, {"r:file+ 1"}},
        {"itself", true, {"r:file+ 1", "b:file+ 1"}},
    };
    for (const Case& k : cases) {
        FileNotifyDispatcher d;
        Remover r(&heard, &d);
        r.victim = k.removeSelf ? static_cast<IConfMainNotify*>(&r) : &b;
        d.AddNotify(&r);
        d.AddNotify(&b);
        heard.clear();
        WFILELISTITEM file;
        file.guidFile = _GUID{1, 0, 0, {}};
        d.OnAddFile(&file);
        EXPECT_EQ(k.heard, heard) << k.name;
    }
}
