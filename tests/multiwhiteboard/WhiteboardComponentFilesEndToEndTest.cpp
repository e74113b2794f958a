// A picture one participant opens on a shared whiteboard travels to the other through the
// room's file list and the file server: each participant is its own whiteboard component with
// its own session manager and its own "FileManager2", logged in to the fake file-list server,
// which names the fake transfer server; the whiteboard server is the fake one. The file
// managers' work runs on the test's thread (the main loop), the whiteboards' on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "filemanager/FileManager.h"
#include "tests/filemanager/FileManagerRig.h"
#include "tests/filemanager/MakeJpeg.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/filetransfer/SessionFileServer.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"
#include "tests/support/StubWLog.h"
#include "multiwhiteboard/WBLog.h"

using namespace multiwhiteboard;
namespace fs = std::filesystem;
using zmpeer::FakeWhiteboardServer;
using zmpeer::SessionFileServer;

namespace {

constexpr uint32_t kTransferCheck = 4321;
constexpr uint32_t kBoundMs = 60000;
using wbtest::Participant;

// One participant: the whiteboard and the file manager on the participant's session manager.
class Side {
public:
    Side(zmpeer::SessionStack& stack, zmplatform::MainLoop& loop) : board(stack), factory(stack.Alloc()), m_loop(loop) {
        ok = board.Ok() && WDllCreateComponent_FileManager2(CLSID_FileManager2, IID_IFileManager, nullptr, &factory,
                                                             reinterpret_cast<void**>(&fm)) == S_OK &&
             fm != nullptr;
    }
    ~Side() {
        // The whiteboard first: it stops its transfers through the file manager.
        if (board.wb != nullptr) board.wb->Release();
        board.wb = nullptr;
        if (fm != nullptr) fm->Release();
        m_loop.RunUntilIdle();
    }
    bool LogIn(zmpeer::FakeFileMgrServer& server, const char* name) {
        // The file manager gives back one reference more than it takes.
        board.client.Manager().NonDelegatingAddRef();
        IUnknown* sessions = static_cast<ISessionManager2*>(&board.client.Manager());
        if (fm->Initialize(sessions, board.folder.str().c_str(), board.folder.str().c_str()) != S_OK) return false;
        if (fm->Login(zmpeer::FakeFileMgrServer::kAppId, server.AddrLink().c_str(), "room-node", 2, 900, 1, name,
                      L"Someone", "pw", nullptr, "tok", &files) != S_OK)
            return false;
        if (!m_loop.RunUntil([&] { return !files.logins.empty(); }, kBoundMs)) return false;
        // The whiteboard works with this file manager from here on.
        return files.logins[0].error == 0 && board.wb->Initialize(nullptr, fm) == 0;
    }

    Participant board;
    fmtest::Factory factory;
    IFileManager* fm = nullptr;
    fmtest::Listener files;
    bool ok = false;

private:
    zmplatform::MainLoop& m_loop;
};

// The whiteboard's log, set while a participant joins: the line the component writes at the end
// of its Create, on the joining thread, is held until the dispatcher has handled the shared
// document's file (bounded). Nothing the joining thread would do after the Create then comes
// before the document.
class HoldCreateUntilTheDocumentsFile : public zmtest::StubWLog {
public:
    HoldCreateUntilTheDocumentsFile() : StubWLog(L"ZMWB", 3) { m_before = multiwhiteboard::WB_SetLog(this); }
    ~HoldCreateUntilTheDocumentsFile() { multiwhiteboard::WB_SetLog(m_before); }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char line[1024];
        std::vsnprintf(line, sizeof(line), format, args);
        const std::string text(line);
        std::unique_lock<std::mutex> g(m_mutex);
        if (text.find("OnNetRecvWBFile") != std::string::npos) {
            m_fileHandled = true;
            m_cv.notify_all();
        }
        if (text.find("MultiWBContainer::Create Success") != std::string::npos)
            m_held = m_cv.wait_for(g, std::chrono::seconds(20), [&] { return m_fileHandled; });
        return S_OK;
    }
    bool Held() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_held;
    }

private:
    IWLog* m_before = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_fileHandled = false;
    bool m_held = false;
};

class WhiteboardFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(wbServer.SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
        ASSERT_TRUE(wbServer.Start());
        ASSERT_TRUE(fileList.Start());
        ASSERT_TRUE(transfers.Start());
        fileList.SetTransferServer(SessionFileServer::kAppId, transfers.AddrLink(), kTransferCheck);
    }
    void TearDown() override {
        a.reset();
        b.reset();
        transfers.Stop();
        fileList.Stop();
        wbServer.Stop();
    }
    // With holdCreate, the component's Create is held until the shared document's file has
    // been handled (see HoldCreateUntilTheDocumentsFile).
    std::unique_ptr<Side> Join(uint32_t userId, bool holdCreate = false) {
        auto side = std::make_unique<Side>(stack, loop);
        EXPECT_TRUE(side->ok);
        if (!side->ok) return nullptr;
        EXPECT_TRUE(side->LogIn(fileList, ("user-" + std::to_string(userId)).c_str()));
        {
            std::unique_ptr<HoldCreateUntilTheDocumentsFile> hold;
            if (holdCreate) hold = std::make_unique<HoldCreateUntilTheDocumentsFile>();
            EXPECT_EQ(side->board.Join(userId, wbServer.AddrLink(), FakeWhiteboardServer::kAppId), 0);
            if (hold) EXPECT_TRUE(hold->Held()) << "the document's file was not handled during the Create";
        }
        EXPECT_TRUE(Heard(*side, "GetDocRep"));
        EXPECT_EQ(side->board.wb->SetAccessMode(wbtest::kFullAccess), 0);
        return side;
    }
    bool Heard(Side& s, const std::string& call) {
        const bool ok = loop.RunUntil([&] { return s.board.notify.Has(call); }, kBoundMs);
        if (!ok) ADD_FAILURE() << "not heard: " << call << " in " << ::testing::PrintToString(s.board.notify.Calls());
        return ok;
    }

    zmplatform::MainLoop loop;
    zmpeer::SessionStack stack;
    FakeWhiteboardServer wbServer{stack};
    zmpeer::FakeFileMgrServer fileList{stack};
    SessionFileServer transfers{stack};
    std::unique_ptr<Side> a, b;

    void PictureTravelsFromAToB(bool holdBsCreate);
};

// A opens a picture on a new board and uploads it into the room's file list; B joins (with
// holdBsCreate, B's Create is held until B's core has handled the document's file) and
// fetches the picture.
void WhiteboardFilesTest::PictureTravelsFromAToB(bool holdBsCreate) {
    a = Join(1);
    ASSERT_TRUE(a);
    // Big enough to travel in several blocks, with progress on the way.
    std::string jpeg = fmtest::MakeJpeg(64, 48);
    for (uint32_t x = 1; jpeg.size() < 400000; x = x * 1103515245u + 12345u) jpeg.push_back(static_cast<char>(x >> 24));
    const fs::path photo = a->board.folder.WriteFile("pics/Harbour.jpg", jpeg);
    tagSIZE size{64, 48};
    const uint32_t id =
        a->board.wb->Open(1, 0, photo.string().c_str(), &size, static_cast<uint32_t>(jpeg.size()));
    ASSERT_NE(id, 0u);
    const std::string sid = std::to_string(id);
    // A may upload its picture: it does, into the room's file list.
    ASSERT_TRUE(Heard(*a, "WBReady " + sid));
    std::string canSend;
    loop.RunUntil(
        [&] {
            for (const auto& call : a->board.notify.Calls())
                if (call.rfind("CanSendFile " + sid + " ", 0) == 0) canSend = call;
            return !canSend.empty();
        },
        kBoundMs);
    ASSERT_FALSE(canSend.empty()) << ::testing::PrintToString(a->board.notify.Calls());
    const std::string guid = canSend.substr(std::string("CanSendFile " + sid + " ").size());
    ASSERT_EQ(a->board.wb->UploadDocument(id, true), 0);
    ASSERT_TRUE(Heard(*a, "SendComplete " + sid + " " + guid));

    // B joins once the file is on the server (a download asked for before the upload began
    // finds no file there, and reports that as a failure). B makes the board from the document,
    // hears of the file, fetches its page and the whole file.
    b = Join(2, holdBsCreate);
    ASSERT_TRUE(b);
    EXPECT_TRUE(Heard(*b, "AddWB " + sid + " 1 0 \"Harbour\" 1"));
    EXPECT_TRUE(Heard(*b, "WillRecvFile " + sid + " " + guid));
    EXPECT_TRUE(Heard(*b, "RecvComplete " + sid + " " + guid));
    const auto calls = b->board.notify.Calls();
    // "RecvSubFile <board> <file> <index> <name>": the page's picture, named as A named it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RecvSubFile " + sid + " " + guid + " 0 Harbour.jpg"), calls.end())
        << ::testing::PrintToString(calls);
    // Once reported complete, the file in B's folder for it holds A's bytes.
    const fs::path received = b->board.folder.path() / guid / "Harbour.jpg";
    const std::string got = zmtest::ReadFile(received);
    EXPECT_TRUE(got == jpeg) << received << " holds " << got.size() << " of " << jpeg.size() << " bytes";
    // Every listener call of both came on the whiteboard threads.
    for (Side* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->board.notify.Threads().size(), 1u);
        EXPECT_EQ(s->board.notify.Threads().count(std::this_thread::get_id()), 0u);
    }
}

TEST_F(WhiteboardFilesTest, APictureOpenedByOneParticipantArrivesWholeAtTheOther) { PictureTravelsFromAToB(false); }

// The document the server sends on joining may name a file before the joining thread is back
// from the component's Create: the folder given to Create is already the receive folder then.
TEST_F(WhiteboardFilesTest, AFileTheDocumentNamesBeforeCreateReturnsIsFetchedAllTheSame) {
    PictureTravelsFromAToB(true);
}

}  // namespace
