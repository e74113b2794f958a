#include "platform/storage/SecretStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Console.h"
#include "platform/storage/AtomicFile.h"

namespace zmplatform {

namespace {

constexpr const char* kSecretFileHeader = "zm-secrets 1";

void AppendEscapedSecretText(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
}

// Undoes AppendEscapedSecretText; false for a backslash followed by anything else.
bool UnescapeSecretText(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            default: return false;
        }
    }
    return true;
}

// Says why the file's secrets are not used (never what it holds).
void LogUnusableSecretFile(const std::string& path, bool refused, const std::string& reason) {
    ConsoleWrite("secrets file " + path + (refused ? " refused: " : " unreadable: ") + reason);
}

}  // namespace

SecretStore::SecretStore(std::string path) : m_path(std::move(path)) {}

SecretStore::FileState SecretStore::State() {
    Load();
    return m_state;
}

void SecretStore::Load() {
    // A file that could not be read is tried again: it may hold secrets a rewrite would lose.
    if (m_state != FileState::NotRead && m_state != FileState::Unreadable)
        return;
    m_state = FileState::NotRead;
    m_reason.clear();
    // O_NOFOLLOW: a link planted in place of the file is refused rather than followed.
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            m_state = FileState::Absent;
        } else {
            m_state = errno == ELOOP ? FileState::Refused : FileState::Unreadable;
            m_reason = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
            LogUnusableSecretFile(m_path, m_state == FileState::Refused, m_reason);
        }
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_state = FileState::Unreadable;
        m_reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        m_state = FileState::Refused;
        m_reason = "it is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        m_state = FileState::Refused;
        m_reason = "it belongs to another user";
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        m_state = FileState::Refused;
        m_reason = "its group or other users may access it";
    } else {
        std::string text;
        if (ReadWholeDescriptor(fd, text)) {
            // Secrets set while the file could not be read win over the ones it holds.
            std::map<std::string, std::string> secrets = Parse(text);
            for (auto& [key, value] : m_secrets)
                secrets[key] = std::move(value);
            m_secrets = std::move(secrets);
            m_state = FileState::Loaded;
        } else {
            m_state = FileState::Unreadable;
            m_reason = std::strerror(errno);
        }
    }
    ::close(fd);
    if (m_state == FileState::Refused || m_state == FileState::Unreadable)
        LogUnusableSecretFile(m_path, m_state == FileState::Refused, m_reason);
}

bool SecretStore::Get(const std::string& key, std::string& secret) {
    Load();
    auto it = m_secrets.find(key);
    if (it == m_secrets.end())
        return false;
    secret = it->second;
    return true;
}

bool SecretStore::Set(const std::string& key, const std::string& secret) {
    Load();
    auto it = m_secrets.find(key);
    if (secret.empty()) {
        if (it != m_secrets.end()) {
            m_secrets.erase(it);
            m_unsaved = true;
        }
    } else if (it == m_secrets.end() || it->second != secret) {
        m_secrets[key] = secret;
        m_unsaved = true;
    }
    // A refused file is replaced at the first change, so that it stops lying around readable.
    if (!m_unsaved && m_state != FileState::Refused)
        return true;
    // One that could not be read is left as it is: the change waits in memory for a later one.
    if (m_state == FileState::Unreadable)
        return false;
    return Save();
}

bool SecretStore::Save() {
    if (!WriteFileAtomically(m_path, Format(m_secrets), 0600))
        return false;
    m_unsaved = false;
    m_state = FileState::Loaded;
    m_reason.clear();
    return true;
}

std::string SecretStore::Format(const std::map<std::string, std::string>& secrets) {
    std::string text = kSecretFileHeader;
    text += '\n';
    for (const auto& [key, value] : secrets) {
        AppendEscapedSecretText(text, key);
        text += '\t';
        AppendEscapedSecretText(text, value);
        text += '\n';
    }
    return text;
}

std::map<std::string, std::string> SecretStore::Parse(const std::string& text) {
    std::map<std::string, std::string> secrets;
    size_t pos = 0;
    bool header = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (header) {
            if (line != kSecretFileHeader)
                return {};  // not a file of this store
            header = false;
            continue;
        }
        const size_t tab = line.find('\t');
        std::string key, value;
        if (tab == std::string::npos || !UnescapeSecretText(line.substr(0, tab), key) ||
            !UnescapeSecretText(line.substr(tab + 1), value) || key.empty() || value.empty())
            continue;
        secrets[key] = value;
    }
    return secrets;
}

}  // namespace zmplatform
