// The two directions of a transfer on the engine's frame. CFileSender uploads one file or a
// folder (each file a sub-file, gzip-packed first when asked); CFileReceiver downloads the
// sub-files the server names into a local folder (unpacking those that travel packed).
// Everything here runs on the transfer thread under the engine's state lock, except Start and
// Stop, which run on the caller's thread (Stop after the thread has been joined).
//
// Packed copies (upload) and work copies (download) live in a private folder made per transfer
// under the temporary root (mode 0700); each goes once its sub-file is through, and the folder
// with whatever is left in it when the transfer finishes, fails or stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filetransfer/FileTaskThread.h"
#include "filetransfer/FileTransfer.h"

namespace filetransfer {

constexpr uint8_t FILE_ENCRYPT_NONE = 0;
// Result of a RecvRep: the sub-file is not ready yet, ask again later.
constexpr uint16_t FILE_RESULT_NOT_READY = 0x2007;
// Delay before a sub-file that was not ready is asked for again.
constexpr uint32_t FILE_RETRY_MS = 200;
// Result of a download's login: the file is not on the server (yet: its sender may still be
// logging in to upload it).
constexpr uint16_t FILE_RESULT_NO_FILE = 8193;
// A download told that its file is not on the server logs in again after FILE_LOGIN_RETRY_MS,
// at most FILE_LOGIN_RETRIES times, before it fails with the login's error.
constexpr uint32_t FILE_LOGIN_RETRY_MS = 1000;
constexpr uint32_t FILE_LOGIN_RETRIES = 10;

class CFileSender : public CFileTransfer {
public:
    CFileSender() = default;
    ~CFileSender() override;

    // The temporary root under which packed copies are made (default: $TMPDIR or /tmp).
    void SetTempRoot(const char* root) { m_strTempRoot = root ? root : ""; }
    // localPath: a regular file (its path must have a "/") or a folder whose files are sent.
    // E_POINTER for a null path, E_INVALIDARG for a file path without "/".
    HRESULT Start(const _GUID& file, uint32_t fileId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                  const char* addrLink, uint8_t compress, const char* localPath, const char* mainFileName,
                  const WBASE_NOTIFY& notify);
    void Stop(bool closeControl) override;
    bool CreateSession() override;

    void OnSessionCreated(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void OnSessionCreateFailed(uint16_t session) override;
    void OnBye(uint32_t userId, uint32_t fileId, uint16_t session) override;
    void OnSendLoginRep(uint32_t userId, uint32_t fileId, uint16_t result, char* url, uint16_t session) override;
    void OnSendRep(uint32_t userId, uint32_t fileId, uint32_t channelId, uint32_t channelParam, uint16_t index,
                   uint16_t result, uint16_t session) override;
    void OnChannelFinished(uint32_t channelId) override;
    void OnChannelError(uint32_t channelId) override;
    void InternalTransferSubFile(uint32_t index) override;
    void OnFileTaskComplete(uint32_t index) override;
    void OnFileTaskFailed(uint32_t index) override;
    void OnFailed() override;

    // The path a sub-file is read from relative to the local folder (the announced name is
    // lower-cased; on a case-sensitive file system only this one names the file).
    std::string GetLocalName(uint32_t index) const;

private:
    void SendNextFile();
    bool MakeSubFileList();
    void FindSubFile(const std::string& subFolder);
    bool StartEncrypt();
    // Removes the work folder with every packed copy; rows not yet sent are packed again.
    void DropPackedCopies();
    void AdjustTransferEncryptPriority();
    bool IsOpen(const SubFileItem& row) const { return row.dwChannelID == 0 && row.dwTransferred != row.dwFileSize; }
    bool Compressing() const { return m_bEncryptFlag != FILE_ENCRYPT_NONE; }

    bool m_bFinished = false;
    uint8_t m_bEncryptFlag = FILE_ENCRYPT_NONE;
    std::string m_strSendFileName;  // empty for a folder
    std::string m_strMainFileName;
    int32_t m_nCurSendReqIndex = -1;
    std::string m_strTempPath;
    std::string m_strTempRoot;
    std::vector<std::string> m_localNames;  // per row
    CFileEncryptThread m_EncryptThread;
};

class CFileReceiver : public CFileTransfer {
public:
    CFileReceiver() = default;
    ~CFileReceiver() override;

    void SetTempRoot(const char* root) { m_strTempRoot = root ? root : ""; }
    // Bounds of unpacking a packed sub-file (set before Start); one over them fails the
    // download with FILEMP_ERR_PACKING.
    void SetUnpackLimits(const UnpackLimits& limits) { m_DecryptThread.SetLimits(limits); }
    // E_POINTER for a null folder or address.
    HRESULT Start(const _GUID& file, uint32_t fileId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                  const char* addrLink, const char* localFolder, const char* saveAsName, bool skipExisting,
                  const WBASE_NOTIFY& notify);
    void Stop(bool closeControl) override;
    bool CreateSession() override;

    void OnSessionCreated(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void OnSessionCreateFailed(uint16_t session) override;
    void OnBye(uint32_t userId, uint32_t fileId, uint16_t session) override;
    void OnRecvLoginRep(uint32_t userId, uint32_t fileId, uint32_t totalSize, uint16_t result, uint16_t count,
                        char* url, uint16_t session) override;
    void OnRecvRep(uint32_t userId, uint32_t fileId, uint32_t channelId, uint32_t channelParam, SubFileItem& item,
                   uint16_t result, uint16_t session) override;
    void OnRecvRepRefused(uint32_t userId, uint32_t fileId, uint16_t index, uint16_t session) override;
    void OnChannelFinished(uint32_t channelId) override;
    void OnChannelError(uint32_t channelId) override;
    void InternalTransferSubFile(uint32_t index) override;
    void OnFileTaskComplete(uint32_t index) override;
    void OnFileTaskFailed(uint32_t index) override;
    void OnFailed() override;

    // A name of 256 bytes or more becomes the file's GUID text and the name's extension (cut
    // to fit the 256-byte out buffer); shorter names are copied.
    void AdjustFileName(const std::string& name, char* out);
    // Whether a name from the server may be joined to the local folder: relative, without
    // empty, "." or ".." levels or a backslash, and not leading through a link out of the folder.
    bool IsSafeName(const char* name) const;

protected:
    void OnRetry() override;

private:
    void RecvNextFile();
    void SetupChannel(uint32_t index);
    std::string LocalPathOf(const SubFileItem& row);
    bool IsOpen(uint32_t index) const;
    void CompleteRow(SubFileItem& row);

    bool m_bFinished = false;
    bool m_bSkipExisting = false;
    std::string m_strSaveAsName;
    std::string m_strTempPath;
    std::string m_strTempRoot;
    int32_t m_nCurRecvReqIndex = -1;
    uint32_t m_nLoginRetries = 0;        // logins repeated since the last accepted one
    bool m_bLoginRetryPending = false;   // the pending retry is a login, not a request
    std::vector<uint8_t> m_named;          // per row: the server has named it
    std::vector<uint8_t> m_unpackPending;  // per row: downloaded, unpacking not done
    CFileDecryptThread m_DecryptThread;
};

}  // namespace filetransfer
