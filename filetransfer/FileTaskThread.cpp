#include "filetransfer/FileTaskThread.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filetransfer/FileMPLog.h"

namespace filetransfer {

namespace {
// Wakes the worker when a task arrives.
constexpr uint32_t kWakeMsg = 1;
// How long an idle worker waits before it looks at its list again.
constexpr uint32_t kIdleWaitMs = 20;
}  // namespace

// ---- task list and thread ----

CFileTaskThread::~CFileTaskThread() { Stop(); }

void CFileTaskThread::SetNotifyTarget(FileMPMsgPool* pool, FileMPMsgQueue* queue) {
    m_pPool = pool;
    m_pQueue = queue;
}

bool CFileTaskThread::Start(uint32_t msgId) {
    m_dwMsgId = msgId;
    m_bTaskStop.store(false);
    return StartThread();
}

void CFileTaskThread::Stop() {
    m_bTaskStop.store(true);
    StopThread();
    m_unsent.clear();
    WBASELIB::WAutoLock guard(&m_lock);
    m_tasks.clear();
}

bool CFileTaskThread::AddTask(uint32_t index, const char* input, const char* output, int priority) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        RemoveTask(index);
        FILEMP_LOG("CFileTaskThread::AddTask:input:%s, output:%s.\n", input ? input : "", output ? output : "");
        FileTask task;
        task.dwFileIndex = index;
        task.nPriority = priority;
        task.strInput = input ? input : "";
        task.strOutput = output ? output : "";
        task.qwSerial = m_qwNextSerial++;
        InsertTask(task);
    }
    PostThreadMessage(kWakeMsg, 0, 0);
    return true;
}

void CFileTaskThread::InsertTask(FileTask& task) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_tasks.begin();
    while (it != m_tasks.end() && it->nPriority >= task.nPriority) ++it;
    m_tasks.insert(it, task);
}

void CFileTaskThread::RemoveTask(uint32_t index) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->dwFileIndex == index) {
            m_tasks.erase(it);
            return;
        }
    }
}

bool CFileTaskThread::SetTaskPriority(uint32_t index, int priority) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->dwFileIndex != index) continue;
        if (it->nPriority != priority) {
            FileTask task = *it;
            m_tasks.erase(it);
            task.nPriority = priority;
            InsertTask(task);
        }
        return true;
    }
    return false;
}

uint32_t CFileTaskThread::GetTaskCount() {
    WBASELIB::WAutoLock guard(&m_lock);
    return static_cast<uint32_t>(m_tasks.size());
}

bool CFileTaskThread::TakeHead(FileTask& out) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_tasks.empty()) return false;
    out = m_tasks.front();
    return true;
}

bool CFileTaskThread::RemoveFinished(const FileTask& task) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->dwFileIndex == task.dwFileIndex) {
            if (it->qwSerial != task.qwSerial) return false;
            m_tasks.erase(it);
            return true;
        }
    }
    return true;
}

void CFileTaskThread::Notify(int event, uint32_t index) {
    if (m_pPool == nullptr || m_pQueue == nullptr) return;
    FILEMP_LOG("CFileTaskThread::Notify nEvent %d,dwFileIndex %d.\n", event, index);
    m_unsent.emplace_back(event, index);
    PostUnsent();
}

void CFileTaskThread::PostUnsent() {
    while (!m_unsent.empty()) {
        FILEMP_MSG* msg = m_pPool->Alloc();
        if (msg == nullptr) return;
        msg->nMsg = m_dwMsgId;
        msg->wParam = static_cast<uint64_t>(m_unsent.front().first);
        msg->lParam = m_unsent.front().second;
        msg->pTransfer = nullptr;
        if (!m_pQueue->PushMsg(msg)) {
            m_pPool->Free(msg);
            return;
        }
        m_unsent.pop_front();
    }
}

uint32_t CFileTaskThread::ThreadProcEx() {
    FILEMP_LOG("CFileTaskThread::ThreadProcEx begin.\n");
    while (!m_bTaskStop.load()) {
        FileTask task;
        if (!m_unsent.empty()) PostUnsent();
        if (!TakeHead(task)) {
            // A new task posts a wake-up; the stop request ends the wait. Results the full
            // queue refused are offered again after each wait.
            if (WaitForThreadMsg(kIdleWaitMs, nullptr) == WBASELIB::WTHREAD_WAIT_STOP) break;
            continue;
        }
        FILEMP_LOG("CFileTaskThread::ThreadProcEx ExcuteTask[%d],%s,%s.\n", task.dwFileIndex, task.strInput.c_str(),
                   task.strOutput.c_str());
        const bool ok = ExcuteTask(task);
        FILEMP_LOG("CFileTaskThread::ThreadProcEx ExcuteTask[%d],%d.\n", task.dwFileIndex, ok ? 1 : 0);
        if (m_bTaskStop.load()) break;
        // A task replaced while it ran is not reported: its replacement runs and reports.
        if (RemoveFinished(task)) Notify(ok ? FILETASK_EVENT_DONE : FILETASK_EVENT_FAILED, task.dwFileIndex);
    }
    FILEMP_LOG("CFileTaskThread::ThreadProcEx end.\n");
    return 0;
}

// ---- packing ----

CFileEncryptThread::~CFileEncryptThread() { Stop(); }

bool CFileEncryptThread::ExcuteTask(FileTask& task) {
    return EncryptFile(task.strInput.c_str(), task.strOutput.c_str(), 1, &m_bTaskStop, nullptr, m_blockHook);
}

bool CFileEncryptThread::EncryptFile(const char* input, const char* output, int level, const std::atomic<bool>* stop,
                                     uint64_t* written, const std::function<void(uint64_t)>& afterBlock) {
    if (written) *written = 0;
    if (input == nullptr || output == nullptr) return false;
    FILEMP_LOG("CFileEncryptThread::EncryptFile %s %s.\n", input, output);
    // A FIFO in the file's place would hold the worker, and Stop with it, in the open.
    const int inFd = OpenRegularFile(input, O_RDONLY);
    FILE* in = inFd < 0 ? nullptr : ::fdopen(inFd, "rb");
    if (in == nullptr) {
        FILEMP_LOG("CFileEncryptThread::EncryptFile fopen %s.\n", input);
        if (inFd >= 0) ::close(inFd);
        return false;
    }
    const int fd = OpenNewFile(output);
    gzFile gz = fd < 0 ? nullptr : gzdopen(fd, "wb");
    if (gz == nullptr) {
        FILEMP_LOG("CFileEncryptThread::EncryptFile gzopen %s.\n", output);
        if (fd >= 0) ::close(fd);
        std::fclose(in);
        return false;
    }
    gzsetparams(gz, level, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> block(FILETASK_BLOCK_SIZE);
    uint64_t total = 0;
    bool ok = true;
    while (ok) {
        if (stop && stop->load()) {
            ok = false;
            break;
        }
        const size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n == 0) break;
        const int put = gzwrite(gz, block.data(), static_cast<unsigned>(n));
        if (put <= 0 || static_cast<size_t>(put) != n) {
            ok = false;
            break;
        }
        total += static_cast<uint64_t>(put);
        if (afterBlock) afterBlock(total);
        if (n < block.size()) break;
    }
    if (std::ferror(in)) ok = false;
    // The close writes what deflate still holds and the trailer: only then is the file whole.
    if (gzclose(gz) != Z_OK) ok = false;
    std::fclose(in);
    FILEMP_LOG("CFileEncryptThread::EncryptFile end 1 %d %d.\n", static_cast<int>(total), ok ? 1 : 0);
    if (written) *written = total;
    return ok;
}

// ---- unpacking ----

CFileDecryptThread::~CFileDecryptThread() { Stop(); }

bool CFileDecryptThread::ExcuteTask(FileTask& task) {
    return DecryptFileEx(task.strInput.c_str(), task.strOutput.c_str(), 1, nullptr, &m_bTaskStop, m_limits,
                         m_blockHook);
}

bool CFileDecryptThread::CopyFileEx(const char* source, const char* destination, long&) {
    FILEMP_LOG("CFileDecryptThread::CopyFileEx1 :%s.\n", source);
    FILEMP_LOG("CFileDecryptThread::CopyFileEx2 :%s.\n", destination);
    const int inFd = OpenRegularFile(source, O_RDONLY | O_NOFOLLOW);
    FILE* in = inFd < 0 ? nullptr : ::fdopen(inFd, "r");
    if (in == nullptr) {
        if (inFd >= 0) ::close(inFd);
        FILEMP_LOG("fopen sInputPath faild\n");
        return false;
    }
    const int fd = OpenNewFile(destination);
    FILE* out = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (out == nullptr) {
        FILEMP_LOG("fopen(sOutPutFile faild\n");
        if (fd >= 0) ::close(fd);
        std::fclose(in);
        return false;
    }
    char piece[1024];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(piece, 1, sizeof(piece), in);
        if (n == 0) break;
        if (std::fwrite(piece, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in)) ok = false;
    if (std::fclose(out) != 0) ok = false;
    std::fclose(in);
    return ok;
}

namespace {

// Bytes the file system of fd can still take from an unprivileged writer; the most a uint64
// holds when it cannot be told.
uint64_t FreeBytes(int fd) {
    struct statvfs st;
    if (::fstatvfs(fd, &st) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

}  // namespace

bool CFileDecryptThread::DecryptFileEx(const char* workPath, const char* finalPath, int, uint64_t* written,
                                       const std::atomic<bool>* stop, const UnpackLimits& limits,
                                       const std::function<void(uint64_t)>& afterBlock) {
    if (written) *written = 0;
    if (workPath == nullptr || finalPath == nullptr) {
        FILEMP_LOG("CFileDecryptThread::DecryptFileEx\n");
        return false;
    }
    long unused = 0;
    if (!CopyFileEx(finalPath, workPath, unused)) {
        FILEMP_LOG("CFileDecryptThread::DecryptFileEx CopyFileEx faild\n");
        ::unlink(workPath);
        return false;
    }
    struct stat packed;
    const uint64_t packedSize = ::stat(workPath, &packed) == 0 ? static_cast<uint64_t>(packed.st_size) : 0;
    // A few hundred bytes of deflate data can stand for gigabytes: the output is bounded by a
    // ratio of what came over the wire.
    const uint64_t most = packedSize > (UINT64_MAX / (limits.maxRatio ? limits.maxRatio : 1))
                              ? UINT64_MAX
                              : std::max(packedSize * limits.maxRatio, limits.floorBytes);
    // Emptied only once it shows to be a regular file.
    int fd = OpenRegularFile(finalPath, O_WRONLY | O_NOFOLLOW);
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
    }
    FILE* out = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (out == nullptr) {
        FILEMP_LOG("CFileDecryptThread::DecryptFileEx fopen faild:%s\n", finalPath);
        if (fd >= 0) ::close(fd);
        ::unlink(workPath);
        return false;
    }
    gzFile gz = gzopen(workPath, "rb");
    if (gz == nullptr) {
        FILEMP_LOG("CFileDecryptThread::DecryptFileEx gzopen faild:%s\n", workPath);
        std::fclose(out);
        ::unlink(workPath);
        return false;
    }
    std::vector<uint8_t> block(FILETASK_BLOCK_SIZE);
    uint64_t total = 0;
    bool ok = true;
    bool refused = false;
    int n = 0;
    // Small downloads can unpack to a great deal: Stop must not wait for all of it.
    while (!(stop && stop->load()) && (n = gzread(gz, block.data(), static_cast<unsigned>(block.size()))) > 0) {
        const uint64_t piece = static_cast<uint64_t>(n);
        if (total + piece > most) {
            FILEMP_LOG("CFileDecryptThread::DecryptFileEx refused:%s unpacks to more than %llu bytes from %llu.\n",
                       finalPath, static_cast<unsigned long long>(most), static_cast<unsigned long long>(packedSize));
            refused = true;
            break;
        }
        if (FreeBytes(fd) < piece + limits.reserveBytes) {
            FILEMP_LOG("CFileDecryptThread::DecryptFileEx refused:%s, the disk is full.\n", finalPath);
            refused = true;
            break;
        }
        if (std::fwrite(block.data(), 1, piece, out) != piece) {
            ok = false;
            break;
        }
        total += piece;
        if (afterBlock) afterBlock(total);
    }
    if (refused || n < 0 || (stop && stop->load())) ok = false;
    // Data that ends inside a gzip stream reads as a short end; the close tells it apart.
    if (gzclose(gz) != Z_OK) ok = false;
    if (std::fclose(out) != 0) ok = false;
    ::unlink(workPath);
    // What a refused unpacking wrote is neither the download nor the file.
    if (refused) ::unlink(finalPath);
    if (written) *written = total;
    return ok;
}

// ---- folders ----

int CreateDir(const char* path) {
    if (path == nullptr) return -1;
    char buf[4096];
    const size_t len = std::strlen(path);
    if (len + 2 > sizeof(buf)) return -1;
    // "//" becomes "/", scanning left to right without looking back.
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        buf[n++] = path[i];
        if (path[i] == '/' && i + 1 < len && path[i + 1] == '/') ++i;
    }
    if (n == 0 || buf[n - 1] != '/') buf[n++] = '/';
    buf[n] = 0;
    for (size_t i = 1; i < n; ++i) {
        if (buf[i] != '/') continue;
        buf[i] = 0;
        if (::access(buf, F_OK) != 0) {
            FILEMP_LOG("CreateDir access:%s.\n", buf);
            if (::mkdir(buf, 0755) != 0) {
                FILEMP_LOG("CreateDir mkdir:%d.\n", errno);
                return -1;
            }
        }
        buf[i] = '/';
    }
    return 0;
}

int OpenRegularFile(const char* path, int flags) {
    if (path == nullptr) return -1;
    const int fd = ::open(path, (flags & (O_ACCMODE | O_NOFOLLOW)) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        FILEMP_LOG("OpenRegularFile not a regular file:%s.\n", path);
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenNewFile(const char* path) {
    if (path == nullptr) return -1;
    if (::unlink(path) != 0 && errno != ENOENT) return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string MakePrivateFolder(const std::string& root, const std::string& prefix) {
    if (!root.empty() && CreateDir(root.c_str()) != 0) return std::string();
    std::string pattern = root;
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (::mkdtemp(buf.data()) == nullptr) {
        FILEMP_LOG("MakePrivateFolder mkdtemp:%d.\n", errno);
        return std::string();
    }
    return std::string(buf.data()) + "/";
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}
}  // namespace

void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    ::nftw(p.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace filetransfer
