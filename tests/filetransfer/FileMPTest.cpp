// The component: file ids, start results, routing to the transfers and the answers for
// unknown ids, over the fake file server.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>

#include "filetransfer/FileMP.h"
#include "tests/filetransfer/FileMPComponent.h"
#include "tests/filetransfer/FileTestLog.h"
#include "tests/filetransfer/FileTransferRig.h"

using namespace filetransfer;
using namespace fttest;
namespace fs = std::filesystem;

namespace {

// A component over a rig whose server serves one file "f" of kFileB and holds its first
// sub-file until released, and an event log's notify record for the downloads.
struct HeldOneFile {
    HeldOneFile() {
        rig.Server().ServeFiles(kFileB, {{"f", "data", false, false}});
        rig.Server().Hold(true, 0);
    }
    TransferRig rig;
    // Before the component: its transfers report into it until the component is gone.
    EventLog events;
    Component c{rig.Sessions(), rig.Alloc()};
    WBASE_NOTIFY notify = events.Record();
    _GUID file = kFileB;
};

}  // namespace

TEST(FileMP, ModuleEntriesAndInterface) {
    ComponentDll table{};
    EXPECT_EQ(ZMDll_FileMP2(nullptr), E_POINTER);
    EXPECT_EQ(ZMDll_FileMP2(&table), E_FAIL);
    table.cbSize = COMPONENTDLL_MODULE_SIZE;
    ASSERT_EQ(ZMDll_FileMP2(&table), S_OK);
    const ComponentTemplate* templates = nullptr;
    int32_t count = 0;
    ASSERT_EQ(table.GetComponentObject(&templates, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(templates[0].m_pszName, "FileMP2");
    int32_t result = 1;
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);

    TransferRig rig;
    Component c(rig.Sessions(), rig.Alloc());
    ASSERT_NE(c.mp, nullptr);
    EXPECT_EQ(c.mp->Initialize(nullptr), E_POINTER);
    void* other = nullptr;
    EXPECT_EQ(c.mp->QueryInterface(IID_IFileMP2, nullptr), E_POINTER);
    EXPECT_EQ(c.mp->QueryInterface(IID_IMemoryAllocator, &other), E_NOINTERFACE);
}

// Ids start at 1 and a failed start uses one; unknown ids get their answers; StopFile of an
// unknown id changes nothing.
TEST(FileMP, FileIdsStartsAndUnknownIds) {
    TransferRig rig;
    EventLog events;  // outlives the component's transfers, which report into it
    Component c(rig.Sessions(), rig.Alloc());
    ASSERT_NE(c.mp, nullptr);
    WBASE_NOTIFY notify = events.Record();
    _GUID file = kFileB;
    rig.Server().ServeFiles(kFileB, {{"f", "data", false, false}});
    const std::wstring folder = Wide((rig.temp.path() / "d").string());

    EXPECT_EQ(c.mp->StartRecvFile(nullptr, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", folder.c_str(), nullptr,
                                  false, nullptr, &notify),
              static_cast<uint32_t>(E_POINTER));
    EXPECT_EQ(c.mp->StartRecvFile(&file, 1, 2, zmpeer::LoopbackFileServer::kAppId, nullptr, folder.c_str(),
                                  nullptr, false, nullptr, &notify),
              static_cast<uint32_t>(E_POINTER));
    EXPECT_EQ(c.mp->StartSendFile(&file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", 0, folder.c_str(), nullptr,
                                  nullptr, nullptr),
              static_cast<uint32_t>(E_POINTER));
    // A failed start (no folder) takes id 1.
    EXPECT_EQ(c.mp->StartRecvFile(&file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", nullptr, nullptr, false,
                                  nullptr, &notify),
              0u);
    const uint32_t id = c.mp->StartRecvFile(&file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", folder.c_str(),
                                            nullptr, false, nullptr, &notify);
    EXPECT_EQ(id, 2u);
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FINISHED));
    for (auto& [event, param] : events.All()) EXPECT_EQ(param & 0xFFFF, id);
    EXPECT_EQ(c.mp->GetSubFileCount(id), 1u);
    uint32_t total = 0, done = 0;
    EXPECT_EQ(c.mp->GetProgress(id, nullptr, nullptr), S_OK);
    EXPECT_EQ(c.mp->GetProgress(id, &total, &done), S_OK);
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(done, 4u);
    WSUBFILEITEM item;
    ASSERT_EQ(c.mp->GetSubFileInfo(id, 0, &item), S_OK);
    EXPECT_EQ(std::wstring(item.szFilePath), folder + L"/f");
    wchar_t url[64];
    ASSERT_EQ(c.mp->GetFileUrl(id, url, 64), S_OK);
    EXPECT_EQ(std::wstring(url), Wide("http://files.test/" + CFileTransfer::GuidText(kFileB)));
    EXPECT_EQ(c.mp->GetFileUrl(id, url, 10), E_OUTOFMEMORY);

    const uint32_t unknown = 99;
    EXPECT_EQ(c.mp->GetSubFileCount(unknown), 0u);
    EXPECT_EQ(c.mp->GetErrorCode(unknown), 0u);
    EXPECT_EQ(c.mp->GetSubFileInfo(unknown, 0, &item), E_FAIL);
    EXPECT_EQ(c.mp->TransferSubFile(unknown, 0, 0, false), E_FAIL);
    EXPECT_EQ(c.mp->ContinuedFile(unknown), E_FAIL);
    EXPECT_EQ(c.mp->PauseFile(unknown), E_FAIL);
    EXPECT_EQ(c.mp->GetProgress(unknown, &total, &done), E_FAIL);
    EXPECT_EQ(c.mp->GetFileUrl(unknown, url, 64), E_FAIL);
    EXPECT_EQ(c.mp->StopFile(unknown), S_OK);
    EXPECT_EQ(c.mp->GetSubFileCount(id), 1u);
    EXPECT_EQ(c.mp->StopFile(id), S_OK);
    EXPECT_EQ(c.mp->GetSubFileCount(id), 0u);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return rig.Server().Byes() == 1; }));
}

// Before the login reply the URL is the GUID's text; a record of another mode gets no events
// while the transfer runs as usual.
TEST(FileMP, UrlBeforeLoginAndRecordsOfOtherModes) {
    HeldOneFile held;
    ASSERT_NE(held.c.mp, nullptr);
    held.notify.nNotifyMode = 6;
    held.notify.msgQueue.nQueueID = -1;
    const fs::path down = held.rig.temp.path() / "d";
    const uint32_t id = held.c.mp->StartRecvFile(&held.file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a",
                                                 Wide(down.string()).c_str(), nullptr, false, nullptr, &held.notify);
    ASSERT_EQ(id, 1u);
    wchar_t url[64];
    ASSERT_EQ(held.c.mp->GetFileUrl(id, url, 64), S_OK);
    EXPECT_EQ(std::wstring(url), L"{11223344-5566-7788-99aa-bbccddeef002}");
    EXPECT_EQ(held.c.mp->GetFileUrl(id, url, 38), E_OUTOFMEMORY);
    held.rig.Server().Release();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return fs::exists(down / "f") && zmtest::ReadFile(down / "f") == "data"; }));
    EXPECT_TRUE(zmtest::WaitUntil([&] {
        WSUBFILEITEM item;
        return held.c.mp->GetSubFileInfo(id, 0, &item) == S_OK && item.dwTransferred == 4;
    }));
    EXPECT_TRUE(held.events.All().empty());
}

// An upload through the component, paused and continued, and a start that fails on the thread.
TEST(FileMP, UploadPauseContinueAndFailure) {
    TransferRig rig;
    EventLog events;  // outlives the component's transfers, which report into it
    Component c(rig.Sessions(), rig.Alloc());
    ASSERT_NE(c.mp, nullptr);
    zmtest::TempDir src;
    src.WriteFile("up/One.txt", "1111");
    src.WriteFile("up/Two.txt", "22");
    rig.Server().Hold(false, 1);
    WBASE_NOTIFY notify = events.Record();
    _GUID file = kFileA;
    const uint32_t id =
        c.mp->StartSendFile(&file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", 1,
                            Wide((src.path() / "up").string()).c_str(), L"two.TXT", rig.temp.str().c_str(), &notify);
    ASSERT_EQ(id, 1u);
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_SUBFILEFINISHED));
    EXPECT_EQ(rig.Server().MainNameAnnounced(), "two.txt");
    EXPECT_EQ(c.mp->PauseFile(id), S_OK);
    rig.Server().Release();
    EXPECT_EQ(c.mp->ContinuedFile(id), S_OK);
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FINISHED));
    EXPECT_EQ(rig.Server().Logins(), 1u);
    EXPECT_EQ(c.mp->GetErrorCode(id), 0u);
    // Nothing to send.
    const uint32_t empty = c.mp->StartSendFile(&file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", 0,
                                               Wide((src.path() / "none").string()).c_str(), nullptr, nullptr,
                                               &notify);
    ASSERT_EQ(empty, 2u);
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
    EXPECT_EQ(c.mp->GetErrorCode(empty), FILEMP_ERR_NO_FILE);
}

// Events carry only the low 16 bits of a file id: ids whose low bits are 0 or those of a live
// transfer are skipped.
TEST(FileMP, FileIdsNeverShareTheirLowBitsWithALiveTransfer) {
    HeldOneFile held;
    ASSERT_NE(held.c.mp, nullptr);
    const std::wstring folder = Wide((held.rig.temp.path() / "d").string());
    auto start = [&](const wchar_t* where) {
        return held.c.mp->StartRecvFile(&held.file, 1, 2, zmpeer::LoopbackFileServer::kAppId, "a", where, nullptr,
                                        false, nullptr, &held.notify);
    };
    ASSERT_EQ(start(folder.c_str()), 1u);
    for (uint32_t id = 2; id <= 0xFFFF; ++id) ASSERT_EQ(start(nullptr), 0u);
    // 0x10000 has low bits 0, 0x10001 those of the live id 1.
    EXPECT_EQ(start(folder.c_str()), 0x10002u);
}
