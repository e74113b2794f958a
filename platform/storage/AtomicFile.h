// Whole-file replacement that a crash cannot leave half done. The new content goes to a
// temporary file beside the target, is flushed to the disk (fsync), and then renamed over the
// target: a reader, or the next start after a crash or a power loss, finds either the old file
// or the new one, never a truncated mix. A write that fails leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace zmplatform {

// Replaces the file at path with data. A new file gets mode (less the process's umask); an
// existing regular file is replaced by one of that mode narrowed to the permissions the old
// file had, so that a file its owner made private stays private. Returns false, with errno set and the
// target untouched, when the temporary file cannot be created, written, flushed or renamed
// (for instance when the folder is missing). A temporary file left by a process killed
// mid-write is named "<path>.tmp.<pid>.<n>" and never read.
bool WriteFileAtomically(const std::string& path, const std::string& data, mode_t mode = 0644);

// Calls hook with the temporary file's path once it is written and flushed, just before the
// rename (nullptr: none). For tests that stop a process at that point.
void SetAtomicFileBeforeRenameHook(void (*hook)(const std::string& tempPath));

// Writes all of data to fd (retrying short writes); false, with errno set, when it cannot.
bool WriteWholeDescriptor(int fd, std::string_view data);

// Appends everything that can be read from fd to text; false, with errno set, on a read error.
bool ReadWholeDescriptor(int fd, std::string& text);

}  // namespace zmplatform
