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

// Creates or truncates the file and writes `bytes` to it.
SysResult<> write_file(const std::string &path, std::string_view bytes);

// write_file() for a file that is about to replace `model`: it gets the
// permission bits of `model` (when that exists) and is flushed to stable
// storage before it is closed.
SysResult<> write_replacement(const std::string &path, std::string_view bytes,
                              const std::string &model);

// Creates the directory and any missing parents; an existing directory is
// accepted.
SysResult<> create_directories(const std::string &path);

// Renames `from` onto `to`, replacing `to`, then flushes the directory entry
// where the platform allows.
SysResult<> replace_file(const std::string &from, const std::string &to);

} // namespace ordel::sys
