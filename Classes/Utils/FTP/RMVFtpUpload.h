// The app's FTP client: makes a folder on an FTP server or stores a local file into a folder
// there, one job at a time, on the platform's FTP write stream, driven by its events on the main
// loop. Progress comes as a fraction after each chunk, the end of each job as a success flag.
//
// A file is streamed in chunks of at most kChunkSize bytes through one fixed buffer. A file job
// succeeds only once the server confirmed the stored file (the stream's end), so a transfer the
// server breaks after the last chunk is reported as the write failure it is; a file that ends
// before the size it had at the start is a read failure. The folder and file names go into the
// address percent-encoded, as one path part each.
//
// Main loop only (start, stop, the setters and every callback). A start while a job runs is
// ignored; the finish callback belongs to whoever set it last. Callbacks are called with no lock
// held and may start the next job.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/FtpWriteStream.h"

class RMVFtpUpload : public zmplatform::FtpWriteStreamDelegate {
public:
    static constexpr size_t kChunkSize = 4088;
    using FinishBlock = std::function<void(bool success)>;
    using ProgressBlock = std::function<void(double fraction)>;

    static RMVFtpUpload& sharedInstance();

    void setUserName(std::string user) { m_userName = std::move(user); }
    void setUserPwd(std::string pwd) { m_userPwd = std::move(pwd); }
    void setFinishBlock(FinishBlock block) { m_finishBlock = std::move(block); }
    void setFtpUploadProgressBlock(ProgressBlock block) { m_ftpUploadProgressBlock = std::move(block); }

    // Makes the folder name inside the folder at address.
    void startCreateDir(const std::string& address, const std::string& name);
    // Stores the file at path, under its own name, into the folder at address.
    void startSendFile(const std::string& address, const std::string& path);
    // Ends the current job at once, without any callback.
    void stop();

    bool isSending() const { return m_networkStream != nullptr; }
    double uploadedSize() const { return m_uploadedSize; }
    double uploadFileSize() const { return m_uploadFileSize; }

    void streamHandleEvent(zmplatform::FtpWriteStream* stream, zmplatform::FtpStreamEvent event) override;

private:
    RMVFtpUpload() = default;
    bool prepare(bool isDir);
    void openNetworkStream(const std::string& target);
    void stopSendWithStatus(const std::string& status);

    std::unique_ptr<zmplatform::FtpWriteStream> m_networkStream;
    FILE* m_fileStream = nullptr;
    std::array<uint8_t, kChunkSize> m_buffer{};
    uint64_t m_bufferOffset = 0;
    uint64_t m_bufferLimit = 0;
    uint64_t m_bytesRead = 0;     // of the file, in this job
    uint64_t m_expectedSize = 0;  // the file's size when the job started
    bool m_isDir = false;
    bool m_opened = false;
    bool m_awaitingEnd = false;
    std::string m_userName;
    std::string m_userPwd;
    FinishBlock m_finishBlock;
    ProgressBlock m_ftpUploadProgressBlock;
    double m_uploadedSize = 0;
    double m_uploadFileSize = 0;
};
