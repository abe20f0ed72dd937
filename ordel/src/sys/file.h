// Whole-file input and output, and the few directory operations needed.
// Paths are UTF-8 strings in the platform's form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys_error.h"
#include "util/function_ref.h"

namespace ordel::sys {

// The file's bytes.
SysResult<std::string> read_file(const std::string &path);

// How many more bytes of a file are worth reading, given the ones read so
// far from its start.
using BytesWanted = FunctionRef<std::uint64_t(std::string_view read_so_far)>;

// The file's first bytes, read in one pass: before each read `wanted` says
// how many more to take, and the reading ends at the end of the file or
// when it says none. No read takes more than it says, so a device or pipe
// that never ends is left as soon as enough of it is in.
SysResult<std::string> read_file_start(const std::string &path, BytesWanted wanted);

// The file's bytes, which must be valid UTF-8 ("stream did not contain valid
// UTF-8" otherwise).
SysResult<std::string> read_text_file(const std::string &path);

// True when the file system reports on the entry (of any type).
bool path_exists(const std::string &path);

// True when something other than a regular file stands at the end of
// `path`, links followed: a directory, a device, a FIFO.
bool is_special_file(const std::string &path);

// Whether the two paths, links followed, lead to one and the same existing
// file, however each is spelled; false when either does not exist.
bool same_file(const std::string &path, const std::string &other_path);

// The names of the regular files in the directory `dir` (no link, no
// directory, no special file), in no particular order.
SysResult<std::vector<std::string>> regular_files_in(const std::string &dir);

// The path that `path` leads to through symbolic links: `path` itself when
// it is no link, or the end of its chain of links, which need not exist.
SysResult<std::string> resolve_links(const std::string &path);

// The absolute path of `path` with every link, "." and ".." resolved; none
// when it does not exist or cannot be resolved.
std::optional<std::string> canonical_path(const std::string &path);

// A file's content in pieces, written one after the other.
using Pieces = std::span<const std::string_view>;

// Creates or truncates the file and writes `bytes` to it.
SysResult<> write_file(const std::string &path, Pieces bytes);
SysResult<> write_file(const std::string &path, std::string_view bytes);

// Creates the file at `path` exclusively (never through a link, never over
// an existing entry) and writes `bytes` to it for it to replace `model`: it
// gets the owner and group of `model` where the system permits and its
// permission bits (when `model` exists; the usual ones for a new file
// otherwise), and is flushed to stable storage before it is closed. A
// failure after the file was created removes it again.
SysResult<> write_new_file(const std::string &path, std::string_view bytes,
                           const std::string &model);

// write_new_file() without the flush to stable storage, for a caller that
// writes several files and then flushes them together (flush_files()), or
// whose file is derived and made again by running it again.
SysResult<> write_new_file_unflushed(const std::string &path, Pieces bytes,
                                     const std::string &model);
SysResult<> write_new_file_unflushed(const std::string &path, std::string_view bytes,
                                     const std::string &model);

// Waits until the files' data and attributes are on stable storage. For
// many files on Linux it flushes each file system that holds one of them
// once (syncfs), which also writes out whatever else is pending there but
// costs one commit of its journal in place of one per file.
SysResult<> flush_files(std::span<const std::string> paths);

// Writes `bytes` as the whole content of the file at `path` without ever
// leaving it half written: a new file beside it, created by
// write_new_file_unflushed(), is renamed onto it, and removed again on
// failure, so the old file stays as it was. Nothing is flushed to stable
// storage: for a derived file, which running its command again makes anew.
// A symbolic link at `path` stays: the file it leads to is replaced. A
// special file there (a device, a FIFO) is written to directly.
SysResult<> write_file_atomically(const std::string &path, Pieces bytes);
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
  SysError cause;
  // The two paths lie on different file systems, which no rename joins.
  bool cross_device;
};

// Renames `from` onto `to`, replacing `to`, then flushes the directory entry
// where the platform allows.
Result<void, ReplaceError> replace_file(const std::string &from, const std::string &to);

// replace_file() without the flush of the directory, for a caller that
// renames several files and then flushes their directories together.
Result<void, ReplaceError> rename_file(const std::string &from, const std::string &to);

// Swaps the entries of the two existing files in one step where the
// platform and file system can (Linux's RENAME_EXCHANGE), so that `from`
// then names what `to` held: true when swapped, false when they cannot be
// swapped so and nothing changed.
Result<bool, ReplaceError> exchange_files(const std::string &from, const std::string &to);

// Makes the directories' entries durable where the platform needs it
// (POSIX, as flush_files() does; a rename on Windows is written through).
// Failures are ignored: the entries are in place already.
void flush_directories(std::span<const std::string> dirs);

} // namespace ordel::sys
