// Whole-file input and output, and the few directory operations needed.
// Paths are UTF-8 strings in the platform's form.
#pragma once

#include <string>
#include <string_view>

#include "sys/sys_error.h"

namespace ordel::sys {

// The file's bytes.
SysResult<std::string> read_file(const std::string &path);

// The file's bytes, which must be valid UTF-8 ("stream did not contain valid
// UTF-8" otherwise).
SysResult<std::string> read_text_file(const std::string &path);

// True when the file system reports on the entry (of any type).
bool path_exists(const std::string &path);

// True when something other than a regular file stands at the end of
// `path`, links followed: a directory, a device, a FIFO.
bool is_special_file(const std::string &path);

// The path that `path` leads to through symbolic links: `path` itself when
// it is no link, or the end of its chain of links, which need not exist.
SysResult<std::string> resolve_links(const std::string &path);

// Creates or truncates the file and writes `bytes` to it.
SysResult<> write_file(const std::string &path, std::string_view bytes);

// Creates the file at `path` exclusively (never through a link, never over
// an existing entry) and writes `bytes` to it for it to replace `model`: it
// gets the owner and group of `model` where the system permits and its
// permission bits (when `model` exists; the usual ones for a new file
// otherwise), and is flushed to stable storage before it is closed. A
// failure after the file was created removes it again.
SysResult<> write_new_file(const std::string &path, std::string_view bytes,
                           const std::string &model);

// write_new_file() at a path where an earlier run may have left its file: a
// symbolic link or regular file there is removed first (never what the link
// points to). Any other entry is left alone and reported.
SysResult<> write_replacement(const std::string &path, std::string_view bytes,
                              const std::string &model);

// Writes `bytes` as the whole content of the file at `path` without ever
// leaving it half written: a new file beside it, created by
// write_new_file(), is renamed onto it, and removed again on failure, so
// the old file stays as it was. A symbolic link at `path` stays: the file it
// leads to is replaced. A special file there (a device, a FIFO) is written
// to directly.
SysResult<> write_file_atomically(const std::string &path, std::string_view bytes);

// "{prefix}{16 hexadecimal digits}{suffix}": a file name that nobody can
// have taken or prepared beforehand, random bits from the system mixed with
// the clock. Created by write_new_file(), it is a unique temporary file.
std::string unique_file_name(std::string_view prefix, std::string_view suffix = {});

// Whether a rename can join the two existing directories: true when they
// lie on the same file system (volume), and when that cannot be told.
bool same_file_system(const std::string &dir, const std::string &other_dir);

// Removes the file (or symbolic link) at `path`.
SysResult<> remove_file(const std::string &path);

// Creates the directory and any missing parents; an existing directory is
// accepted.
SysResult<> create_directories(const std::string &path);

// Why replace_file() failed.
struct ReplaceError {
  SysError error;
  // The two paths lie on different file systems, which no rename joins.
  bool cross_device;
};

// Renames `from` onto `to`, replacing `to`, then flushes the directory entry
// where the platform allows.
Result<void, ReplaceError> replace_file(const std::string &from, const std::string &to);

} // namespace ordel::sys
