#include "Classes/Utils/FTP/RMVFtpUpload.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "Classes/Utils/Network/NetworkManager.h"
#include "Classes/records/AppShell.h"
#include "platform/MainLoop.h"

namespace {

// A name as one path part of an address: everything but unreserved characters percent-encoded,
// so that a blank, "#", "?" or "/" in it stays inside the part.
std::string pathPart(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '{' || c == '}') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

RMVFtpUpload& RMVFtpUpload::sharedInstance() {
    static RMVFtpUpload* upload = new RMVFtpUpload();  // lives for the process
    return *upload;
}

bool RMVFtpUpload::prepare(bool isDir) {
    if (isSending()) return false;
    m_isDir = isDir;
    m_opened = false;
    m_awaitingEnd = false;
    m_bufferOffset = m_bufferLimit = 0;
    m_bytesRead = m_expectedSize = 0;
    m_uploadedSize = m_uploadFileSize = 0;
    m_buffer.fill(0);
    return true;
}

void RMVFtpUpload::openNetworkStream(const std::string& target) {
    m_networkStream = std::make_unique<zmplatform::FtpWriteStream>(target);
    if (!m_userName.empty()) {
        m_networkStream->setUserName(m_userName);
        m_networkStream->setPassword(m_userPwd);
    }
    m_networkStream->setDelegate(this);
    m_networkStream->open(zmplatform::MainLoop::Main());
    NetworkManager::sharedInstance().didStartNetworkOperation();
}

void RMVFtpUpload::startCreateDir(const std::string& address, const std::string& name) {
    if (!prepare(true)) return;
    const auto base = NetworkManager::smartFtpURLForString(address);
    if (!base) return;
    std::string target = *base;
    if (target.back() != '/') target += "/";
    target += pathPart(name) + "/";
    openNetworkStream(target);
}

void RMVFtpUpload::startSendFile(const std::string& address, const std::string& path) {
    if (!prepare(false)) return;
    const auto base = NetworkManager::smartFtpURLForString(address);
    if (!base) return;
    std::string target = *base;
    if (target.back() != '/') target += "/";
    target += pathPart(std::filesystem::path(path).filename().string());
    m_fileStream = std::fopen(path.c_str(), "rb");
    struct stat st {};
    if (m_fileStream && ::fstat(fileno(m_fileStream), &st) == 0) {
        m_uploadFileSize = static_cast<double>(st.st_size);
        m_expectedSize = static_cast<uint64_t>(st.st_size);
    }
    openNetworkStream(target);
}

void RMVFtpUpload::streamHandleEvent(zmplatform::FtpWriteStream*, zmplatform::FtpStreamEvent event) {
    using zmplatform::FtpStreamEvent;
    switch (event) {
    case FtpStreamEvent::OpenCompleted:
        debugPrint("Opened connection");
        m_opened = true;
        if (m_isDir) stopSendWithStatus("create success");
        break;
    case FtpStreamEvent::HasSpaceAvailable: {
        debugPrint("Sending");
        if (m_awaitingEnd) break;
        if (m_bufferOffset == m_bufferLimit) {
            const size_t n = m_fileStream ? std::fread(m_buffer.data(), 1, m_buffer.size(), m_fileStream) : 0;
            if (n == 0 && (!m_fileStream || std::ferror(m_fileStream))) {
                stopSendWithStatus("File read error");
                return;
            }
            if (n == 0 && m_bytesRead != m_expectedSize) {
                // The file shrank or went away under the upload: what went out is not the file.
                stopSendWithStatus("File read error");
                return;
            }
            if (n == 0) {
                // All of the file went out: the job ends once the server confirmed it.
                m_awaitingEnd = true;
                m_networkStream->finishWriting();
                return;
            }
            m_bytesRead += n;
            m_bufferOffset = 0;
            m_bufferLimit = n;
        }
        if (m_bufferOffset != m_bufferLimit) {
            const ssize_t written =
                m_networkStream->write(m_buffer.data() + m_bufferOffset, m_bufferLimit - m_bufferOffset);
            if (written < 0) {
                stopSendWithStatus("Network write error");
                return;
            }
            m_bufferOffset += static_cast<uint64_t>(written);
            m_uploadedSize += static_cast<double>(written);
            char line[160];
            std::snprintf(line, sizeof line, "bytesWritten--%ld, uploadedSize--%f uploadFileSize--%f",
                          static_cast<long>(written), m_uploadedSize, m_uploadFileSize);
            debugPrint(line);
            if (m_ftpUploadProgressBlock) m_ftpUploadProgressBlock(m_uploadedSize / m_uploadFileSize);
        }
        break;
    }
    case FtpStreamEvent::ErrorOccurred:
        // A file job that had started writing failed in the transfer, not at the opening.
        stopSendWithStatus(!m_isDir && m_opened ? "Network write error" : "Stream open error");
        break;
    case FtpStreamEvent::EndEncountered:
        if (m_awaitingEnd) stopSendWithStatus("upload success");
        break;
    }
}

void RMVFtpUpload::stopSendWithStatus(const std::string& status) {
    stop();
    debugPrint("Stop:" + status);
    const bool success = status.find("success") != std::string::npos;
    FinishBlock finish = m_finishBlock;  // the callback may set the next job's
    if (finish) finish(success);
}

void RMVFtpUpload::stop() {
    // A job ended from outside leaves nothing behind either: no count of a running operation,
    // no bytes counted for the next job's progress.
    if (m_networkStream) {
        m_networkStream->setDelegate(nullptr);
        m_networkStream->close();
        m_networkStream.reset();
        NetworkManager::sharedInstance().didStopNetworkOperation();
    }
    m_bufferOffset = m_bufferLimit = 0;
    m_uploadedSize = 0;
    if (m_fileStream) {
        std::fclose(m_fileStream);
        m_fileStream = nullptr;
    }
}
