// Worker threads that pack sub-files before an upload and unpack them after a download, so
// that the transfer thread keeps serving its sessions. A task thread keeps a list of file
// tasks (one per sub-file index), highest priority first and first come first served among
// equals, runs them one at a time and posts each result into the owning transfer's queue as
// (message id, 0 done / 1 failed, index). A task cut short by Stop is not reported; packing and
// unpacking both look at the stop flag between blocks.
//
// CFileEncryptThread gzip-compresses (level 1) the input into the output. CFileDecryptThread
// copies the downloaded file (its output path) aside to its input path, then unpacks that copy
// into the output; data that is not gzip passes through unchanged. Neither enciphers anything.
// Packed and work copies are new files (O_EXCL|O_NOFOLLOW, mode 0600): a link planted at their
// path is removed, never followed. The download itself is read and written only when it is a
// regular file: a link, a FIFO, a device or a folder at its place fails the unpacking at once
// (a FIFO would hold the worker, and Stop with it, in its open for ever); so does anything but
// a regular file (or a link to one) as a packing's input. An unpacking stops at a ratio of the
// packed size and where the disk would fill (UnpackLimits); the work copy is removed once the
// unpacking ends.
//
// Locks: m_lock guards the task list; nothing is called while it is held except the pool and
// queue of Notify, which take only their own locks. The owner (transfer thread) adds,
// re-weights, counts and removes tasks; the worker copies the head task under the lock and
// works on files without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <string>

#include "filetransfer/FileMPMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

namespace filetransfer {

// Events of a task result.
constexpr int FILETASK_EVENT_DONE = 0;
constexpr int FILETASK_EVENT_FAILED = 1;
// Bytes read or unpacked per step; Stop interrupts a packing after at most one such step.
constexpr uint32_t FILETASK_BLOCK_SIZE = 32768;

// Bounds of one unpacking: at most max(packed size x maxRatio, floorBytes) bytes come out,
// and none once the output's file system would have fewer than reserveBytes free.
struct UnpackLimits {
    uint64_t maxRatio = 256;
    uint64_t floorBytes = 16ull << 20;
    uint64_t reserveBytes = 16ull << 20;
};

class CFileTaskThread : public WBASELIB::WThread {
public:
    struct FileTask {
        uint32_t dwFileIndex = 0;
        int nPriority = -1;
        std::string strInput;
        std::string strOutput;
        uint64_t qwSerial = 0;  // tells a task from the one that replaced it
    };

    CFileTaskThread() = default;
    // Subclasses call Stop in their own destructors: the thread runs their ExcuteTask.
    ~CFileTaskThread() override;

    // Where results go; set before Start. Without both nothing is posted.
    void SetNotifyTarget(FileMPMsgPool* pool, FileMPMsgQueue* queue);
    // Keeps the message id, clears the stop flag and starts the thread.
    bool Start(uint32_t msgId);
    // Sets the stop flag, ends the thread and empties the task list. It can be started again.
    void Stop();

    // Replaces any task of the same index. Null paths are taken as empty (the task fails).
    bool AddTask(uint32_t index, const char* input, const char* output, int priority);
    void RemoveTask(uint32_t index);
    // False when no task has the index; a changed priority moves the task to its new place.
    bool SetTaskPriority(uint32_t index, int priority);
    // Waiting tasks, counting the one being executed.
    uint32_t GetTaskCount();
    // Called on the worker, without the lock, after each block a packing or unpacking stored
    // (the bytes taken in or unpacked so far); set before Start. Tests hold a task mid-way
    // with it.
    void SetBlockHook(std::function<void(uint64_t)> hook) { m_blockHook = std::move(hook); }

    uint32_t ThreadProcEx() override;

protected:
    // True when the task succeeded. Runs on the worker without the lock.
    virtual bool ExcuteTask(FileTask& task) = 0;
    void InsertTask(FileTask& task);
    void Notify(int event, uint32_t index);

    std::atomic<bool> m_bTaskStop{false};
    std::function<void(uint64_t)> m_blockHook;

private:
    bool TakeHead(FileTask& out);
    // Removes the task when it is still the one that ran; true when it was.
    bool RemoveFinished(const FileTask& task);

    // Posts the results kept back, in order, while the queue takes them.
    void PostUnsent();

    WBASELIB::WLock m_lock;
    std::list<FileTask> m_tasks;
    // Results the transfer's full queue refused (worker thread only; cleared by Stop): none
    // is lost, or its sub-file would never be sent.
    std::deque<std::pair<int, uint32_t>> m_unsent;
    uint64_t m_qwNextSerial = 1;
    FileMPMsgPool* m_pPool = nullptr;
    FileMPMsgQueue* m_pQueue = nullptr;
    uint32_t m_dwMsgId = FILEMP_MSG_FILE_TASK;
};

class CFileEncryptThread : public CFileTaskThread {
public:
    ~CFileEncryptThread() override;
    // Compresses input, which must be a regular file (a link to one will do), into a gzip file
    // at output with the given level, reading the stop flag between blocks. True when the whole
    // input went in and the gzip file closed cleanly (an empty input gives a valid empty gzip
    // file); written gets the input bytes taken. afterBlock, when set, is called after each
    // block taken with the bytes taken so far.
    static bool EncryptFile(const char* input, const char* output, int level, const std::atomic<bool>* stop,
                            uint64_t* written = nullptr, const std::function<void(uint64_t)>& afterBlock = {});

protected:
    bool ExcuteTask(FileTask& task) override;
};

class CFileDecryptThread : public CFileTaskThread {
public:
    ~CFileDecryptThread() override;
    // The gzip data is at finalPath: copied to workPath, then unpacked from there into
    // finalPath. True when every unpacked byte was stored and the data ended without error;
    // written gets the unpacked bytes. The copy at workPath is removed however it ends. The
    // stop flag is read between blocks, as in the packing: a stopped unpacking is false. An
    // unpacking over the limits is refused (false) and its output at finalPath removed. finalPath
    // must be a regular file (see above). afterBlock, when set, is called after each block stored
    // with the bytes unpacked so far.
    static bool DecryptFileEx(const char* workPath, const char* finalPath, int flag, uint64_t* written = nullptr,
                              const std::atomic<bool>* stop = nullptr, const UnpackLimits& limits = UnpackLimits(),
                              const std::function<void(uint64_t)>& afterBlock = {});
    // Copies source, which must be a regular file and no link, to a new file at destination (any
    // file or link there is removed first) in 1024-byte pieces; false when a file cannot be
    // opened or a piece cannot be stored. size is not written.
    static bool CopyFileEx(const char* source, const char* destination, long& size);

    // Set before Start.
    void SetLimits(const UnpackLimits& limits) { m_limits = limits; }

protected:
    bool ExcuteTask(FileTask& task) override;

private:
    UnpackLimits m_limits;
};

// Opens path only when it is a regular file, with flags (O_RDONLY, O_WRONLY or O_RDWR, and
// O_NOFOLLOW to refuse a link; nothing else is taken). The open itself does not block (a FIFO
// without a peer, a device), the file is checked on the open descriptor, and the descriptor
// blocks as usual afterwards. -1 otherwise, errno EINVAL for a file of another kind.
int OpenRegularFile(const char* path, int flags);
// Opens a new file for writing at path with O_EXCL|O_NOFOLLOW and mode 0600, after removing
// what was there (a link is removed, not followed). -1 when it cannot be made.
int OpenNewFile(const char* path);
// Makes a private work folder "<root>/<prefix>XXXXXX" (mkdtemp, mode 0700), making the root's
// levels first. The folder's path ending in "/", empty when it cannot be made.
std::string MakePrivateFolder(const std::string& root, const std::string& prefix);
// Removes a folder with everything below it, never following a link. Missing is fine.
void RemoveTree(const std::string& path);

// Creates the folder path level by level (mode 0755); "//" counts as "/". 0 when every level
// exists afterwards, -1 when one cannot be made or the path is longer than 4095 bytes.
int CreateDir(const char* path);

}  // namespace filetransfer
