// The application's documents folder, recursive folder removal, opening and reading regular files and the
// dynamic-library holder.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>

namespace WBASELIB {

// Environment variable that names the documents folder; when it is unset or empty the folder is
// "Documents" in the user's home folder.
constexpr const char* DOCUMENTS_DIR_ENV = "ZM_DOCUMENTS_DIR";

// The documents folder with a trailing "/", created when missing. The text lives in a buffer of
// the calling thread, rewritten by that thread's next call; copy it to keep it.
const char* GetModulePath(void* module = nullptr);

// Writes the same text with its terminator into out when it fits in size bytes and returns its
// length; returns 0 and writes nothing for a null out or a buffer that is too small.
int GetModulePathS(void* module, char* out, uint32_t size);

// Removes the folder and everything below it. Symbolic links are removed, never followed.
// True for an empty or null path and when the folder itself was removed at the end.
bool WRemoveDirectoryEx(const char* path);

// Opens path for reading in binary mode when it is a regular file (or a link to one); null for
// anything else. A folder or a pipe named like a configuration file is not read: a folder reads
// as a file of impossible length, and opening a pipe waits for a writer.
FILE* OpenRegularFile(const char* path);

// Reads the whole of a regular file (as OpenRegularFile opens it) into out. False, out emptied,
// for a file OpenRegularFile refuses, a read error, or a file of more than maxBytes; the read
// stops there, so a huge or sparse file, or one that keeps growing while it is read, costs at
// most maxBytes.
bool ReadRegularFile(const char* path, size_t maxBytes, std::string& out);

// Holds the handle of a loaded library (null when none) and closes it when released.
class WDynamicLibrary {
public:
    WDynamicLibrary() = default;
    explicit WDynamicLibrary(void* handle) : m_handle(handle) {}
    ~WDynamicLibrary() { FreeLibrary(); }
    WDynamicLibrary(const WDynamicLibrary&) = delete;
    WDynamicLibrary& operator=(const WDynamicLibrary&) = delete;

    // Closes a held handle and clears it; the platform's result, 0 when none was held.
    int FreeLibrary();
    void* GetHandle() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

}  // namespace WBASELIB
