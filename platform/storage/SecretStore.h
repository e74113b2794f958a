// The local user's secrets (passwords, tokens), kept out of every settings file and log: one
// file beside the settings, readable and writable by its owner only (mode 0600), the way
// ~/.netrc and ~/.pgpass are kept.
//
// The file is read once, on first use, and rewritten whole (atomically, see AtomicFile.h) on
// every change. A file that is not a regular file owned by this process's user, or that its
// group or others may access, is refused: its content is not used, State() tells why, and the
// next change replaces it with a private file holding only the secrets set since. A refused or
// unreadable file is reported on the console (see Console.h) with its path and the reason. A file that
// exists but could not be read is read again at the next call and never rewritten before it
// was read: a change made meanwhile is held in memory (Set answers false) and written with the
// file's secrets once it can be read.
//
// File format (a private format of this store): the line "zm-secrets 1", then one line per
// secret, "<key>\t<value>", where a backslash, tab, carriage return or line feed inside a key
// or value is written as "\\", "\t", "\r" or "\n". Lines that do not follow it are skipped.
//
// Not thread-safe: one instance belongs to one thread (the settings store that owns it).
#pragma once

#include <map>
#include <string>

namespace zmplatform {

class SecretStore {
public:
    enum class FileState {
        NotRead,      // nothing read yet
        Absent,       // no file yet: the store starts empty
        Loaded,       // the file was read
        Refused,      // the file exists but is not private to this user (see Reason())
        Unreadable,   // the file exists but could not be opened or read
    };

    explicit SecretStore(std::string path);

    const std::string& Path() const { return m_path; }

    // The secret stored under key; false (secret untouched) when there is none.
    bool Get(const std::string& key, std::string& secret);
    // Stores secret under key; an empty secret removes the key. The file is rewritten only when
    // something changed. False when the file could not be written: the secret is still held
    // and the next change writes it again.
    bool Set(const std::string& key, const std::string& secret);

    // How the file was found when it was read (reading happens on the first Get or Set, and
    // again while the file could not be read).
    FileState State();
    // Why the file was refused or could not be read; empty otherwise.
    const std::string& Reason() const { return m_reason; }

    // The file text for these secrets, and the secrets of a file text (exposed for tests and
    // for the fuzz target of the reader).
    static std::string Format(const std::map<std::string, std::string>& secrets);
    static std::map<std::string, std::string> Parse(const std::string& text);

private:
    void Load();
    bool Save();

    std::string m_path;
    FileState m_state = FileState::NotRead;
    std::string m_reason;
    std::map<std::string, std::string> m_secrets;
    bool m_unsaved = false;
};

}  // namespace zmplatform
