// Windows only: files and directories, by wide-character paths.
#include <windows.h>

#include <algorithm>

#include "sys/file.h"
#include "sys/file_parts.h"
#include "sys/path.h"
#include "sys/unique_handle_win32.h"
#include "sys/wide_win32.h"
#include "sys/write_win32.h"

namespace ordel::sys {

namespace {

// CREATE_ALWAYS empties an existing file as soon as it is opened. Other processes may read while
// the handle is open, but none may open the file for writing or deleting.
SysResult<UniqueHandle> open_for_writing(const std::string &path) {
  UniqueHandle file(::CreateFileW(to_wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return last_os_error();
  }
  return file;
}

// Writes the pieces in order, each where the last one ended, and stops at the first error. What
// was already written stays in the file: create_and_fill() then deletes the file, write_file()
// leaves it.
SysResult<> write_bytes(HANDLE file, Pieces pieces) {
  for (const std::string_view bytes : pieces) {
    if (const DWORD error = write_all(file, bytes); error != 0) {
      return os_error(static_cast<int>(error));
    }
  }
  return {};
}

SysResult<> close_checked(UniqueHandle &file) {
  // release() gives up ownership before the close, so the destructor cannot close the same handle
  // again, even when CloseHandle() fails.
  if (!::CloseHandle(file.release())) {
    return last_os_error();
  }
  return {};
}

bool is_directory(const std::wstring &path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The entry at the end of `path`, links followed, opened for nothing but
// asking about it.
UniqueHandle open_to_inspect(const std::wstring &path) {
  // Access 0 asks for attributes only, and full sharing leaves other users of the entry
  // undisturbed. CreateFileW() opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; without
  // FILE_FLAG_OPEN_REPARSE_POINT it follows links to their end.
  return UniqueHandle(::CreateFileW(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path that the open `entry` has, links resolved, as the system gives
// it, without the "\\?\" prefix.
SysResult<std::string> final_path_of(HANDLE entry) {
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    // On success the length leaves out the terminating null; when the buffer is too small it is
    // the size needed, null included. A path of 300 characters thus gives 301 for the first buffer
    // of 260, and 300 on the second call, which is below 301 and ends the loop.
    const DWORD length = ::GetFinalPathNameByHandleW(
        entry, final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) {
      return last_os_error();
    }
    if (length < final_path.size()) {
      final_path.resize(length);
      return plain_path(from_wide(final_path));
    }
    final_path.resize(length);
  }
}

} // namespace

SysResult<std::string> read_file_start(const std::string &path, BytesWanted wanted) {
  UniqueHandle file(::CreateFileW(to_wide_path(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return last_os_error();
  }
  LARGE_INTEGER info{};
  // Stays 0 where there is no size to tell, as for a pipe; reserve_for_the_rest() then reserves
  // nothing and the string grows as it is appended to.
  const std::uint64_t size = ::GetFileSizeEx(file.get(), &info) && info.QuadPart > 0
                                 ? static_cast<std::uint64_t>(info.QuadPart)
                                 : 0;
  std::string bytes;
  // Asked once with nothing read: an answer of 0 gives an empty result, though a file that cannot
  // be opened has already failed above.
  std::uint64_t more = wanted(bytes);
  char buffer[65536];
  while (more > 0) {
    DWORD n = 0;
    // The minimum is taken in 64 bits before the cast to DWORD: read_file() asks for the largest
    // 64-bit value and gets 65536 a time, while a caller that wants 100 more bytes never takes
    // more than 100 from a pipe.
    if (!::ReadFile(file.get(), buffer,
                    static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, more)), &n,
                    nullptr)) {
      // The writer of a pipe closing its end is the pipe's end.
      if (::GetLastError() == ERROR_BROKEN_PIPE) {
        break;
      }
      return last_os_error();
    }
    if (n == 0) {
      break;
    }
    bytes.append(buffer, n);
    more = wanted(bytes);
    // For a file of 1,000,000 bytes read whole, the first 65,536 bytes are followed by a
    // reservation for the other 934,464, so later appends need not reallocate.
    reserve_for_the_rest(bytes, size, more);
  }
  return bytes;
}

bool path_exists(const std::string &path) {
  return ::GetFileAttributesW(to_wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_special_file(const std::string &path) {
  // The device namespace (\\.\pipe\..., \\.\COM1): opening a pipe to ask would
  // take one of its instances. A drive's file through it ("\\.\C:\x") is
  // asked about like any other.
  if (is_device_path(path)) {
    return true;
  }
  const UniqueHandle entry = open_to_inspect(to_wide_path(path));
  if (!entry.valid()) {
    // An entry that cannot be opened, such as a missing one, is not special, so
    // write_file_atomically() goes on to create a file there.
    return false;
  }
  if (::GetFileType(entry.get()) != FILE_TYPE_DISK) {
    return true; // NUL, CON, a pipe
  }
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(entry.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool same_file(const std::string &path, const std::string &other_path) {
  BY_HANDLE_FILE_INFORMATION info[2]{};
  const std::string *paths[2] = {&path, &other_path};
  for (int i = 0; i < 2; ++i) {
    const UniqueHandle handle = open_to_inspect(to_wide_path(*paths[i]));
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info[i])) {
      return false;
    }
  }
  // The volume's serial number and the two halves of the file index together identify a file, so
  // two hard links to one file compare equal.
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

SysResult<std::vector<std::string>> regular_files_in(const std::string &dir) {
  WIN32_FIND_DATAW found{};
  // This call already fetches the first entry, which is why the loop below tests before it
  // advances. "." and ".." carry the directory attribute and drop out there.
  const HANDLE search = ::FindFirstFileW(to_wide_path(join_path(dir, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return last_os_error();
  }
  std::vector<std::string> names;
  constexpr DWORD k_not_regular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  do {
    if ((found.dwFileAttributes & k_not_regular) == 0) {
      names.push_back(from_wide(found.cFileName));
    }
  } while (::FindNextFileW(search, &found));
  // Read before FindClose(), which may change it. FindNextFileW() returns false both at the end
  // and on failure, and only this value tells them apart.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    return os_error(static_cast<int>(error));
  }
  return names;
}

SysResult<std::string> resolve_links(const std::string &path) {
  const std::wstring wide = to_wide_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // These are the attributes of the link itself, not of its target. A missing path comes back
  // unchanged, so that a new file can be created at it; a link among its parent directories is not
  // resolved here.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  // The system follows the whole chain when it opens the link; a link that
  // leads nowhere fails here.
  const UniqueHandle entry = open_to_inspect(wide);
  if (!entry.valid()) {
    return last_os_error();
  }
  return final_path_of(entry.get());
}

std::optional<std::string> canonical_path(const std::string &path) {
  const UniqueHandle entry = open_to_inspect(to_wide_path(path));
  if (!entry.valid()) {
    return std::nullopt;
  }
  auto resolved = final_path_of(entry.get());
  return resolved ? std::optional<std::string>(std::move(*resolved)) : std::nullopt;
}

std::optional<std::uint64_t> system_random_bits() {
  // RtlGenRandom, on which the C runtime's rand_s stands, found at run time
  // so that the program imports nothing beyond KERNEL32 and msvcrt (rand_s
  // itself needs a macro before the first <stdlib.h> of the unit). Found
  // once: the library stays loaded.
  using GenRandom = BOOLEAN(WINAPI *)(PVOID, ULONG);
  // A failed lookup is remembered as well: the null pointer stays, each later call returns none,
  // and unique_file_name() relies on its clock, process id and call count.
  static const GenRandom generate = []() -> GenRandom {
    const HMODULE library =
        ::LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
      return nullptr;
    }
    // Through void(*)(), which any function pointer may become without a
    // warning.
    return reinterpret_cast<GenRandom>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library, "SystemFunction036")));
  }();
  std::uint64_t bits = 0;
  if (generate == nullptr || generate(&bits, sizeof bits) == FALSE) {
    return std::nullopt;
  }
  return bits;
}

std::uint64_t clock_ticks() {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

std::uint64_t process_id() {
  // Widened to 64 bits on return: unique_file_name() shifts it left by 40, more than a 32-bit
  // value can take.
  return ::GetCurrentProcessId();
}

SysResult<> write_file(const std::string &path, Pieces bytes) {
  auto file = open_for_writing(path);
  if (!file) {
    return std::move(file).error();
  }
  // The old content is gone by now, so a failure here leaves a shortened file;
  // write_file_atomically() avoids that for regular files.
  if (auto written = write_bytes(file->get(), bytes); !written) {
    return written;
  }
  return close_checked(*file);
}

namespace {

SysResult<> create_and_fill(const std::string &path, Pieces bytes, bool wait) {
  // Windows keeps no owner or permission bits to carry over: a new file
  // takes the access rules of its directory, and a read-only model refuses
  // the rename instead.
  const std::wstring wide = to_wide_path(path);
  // CREATE_NEW fails when the name is taken. That failure returns below without deleting anything,
  // since the entry is not this call's own.
  UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return last_os_error();
  }
  SysResult<> filled = write_bytes(file.get(), bytes);
  // The flush needs the open handle, so it comes before the close; each step runs only if those
  // before it succeeded.
  if (filled && wait && !::FlushFileBuffers(file.get())) {
    filled = last_os_error();
  }
  if (filled) {
    filled = close_checked(file);
  }
  if (!filled) {
    // The handle was opened without delete sharing, so DeleteFileW() would fail while it is open.
    // After a failed close it has already been released.
    file.reset();
    ::DeleteFileW(wide.c_str());
  }
  return filled;
}

} // namespace

SysResult<> write_new_file(const std::string &path, std::string_view bytes, const std::string &) {
  return create_and_fill(path, Pieces(&bytes, 1), true);
}

SysResult<> write_new_file_unflushed(const std::string &path, Pieces bytes, const std::string &) {
  return create_and_fill(path, bytes, false);
}

SysResult<> flush_files(std::span<const std::string> paths) {
  for (const std::string &path : paths) {
    // FlushFileBuffers() needs write access. Sharing for reading only means that the open fails
    // while another handle has the file open for writing, so writers must close first.
    UniqueHandle file(::CreateFileW(to_wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || !::FlushFileBuffers(file.get())) {
      return last_os_error();
    }
  }
  return {};
}

SysResult<> remove_file(const std::string &path) {
  if (!::DeleteFileW(to_wide_path(path).c_str())) {
    return last_os_error();
  }
  return {};
}

SysResult<> create_directories(const std::string &path) {
  const std::wstring wide = to_wide_path(path);
  if (path.empty() || is_directory(wide)) {
    return {};
  }
  if (::CreateDirectoryW(wide.c_str(), nullptr)) {
    return {};
  }
  DWORD error = ::GetLastError();
  // A parent is missing. With only "a" present, "a\b\c" fails here, the recursion creates "a\b",
  // and the second attempt creates "c".
  if (error == ERROR_PATH_NOT_FOUND) {
    const std::string parent = parent_or_dot(path);
    // A path that is its own parent would recurse without end, and "." needs no creating.
    if (parent != "." && parent != path) {
      if (auto made = create_directories(parent); !made) {
        return made;
      }
      if (::CreateDirectoryW(wide.c_str(), nullptr)) {
        return {};
      }
      error = ::GetLastError();
    }
  }
  // Another process may have created the directory meanwhile, which counts as success; a file of
  // that name still gives the error.
  if (is_directory(wide)) {
    return {};
  }
  return os_error(static_cast<int>(error));
}

Result<void, ReplaceError> rename_file(const std::string &from, const std::string &to) {
  return replace_file(from, to);
}

Result<bool, ReplaceError> exchange_files(const std::string &, const std::string &) {
  // False tells the caller that nothing was swapped and both files are as they were.
  return false;
}

void flush_directories(std::span<const std::string>) {}

Result<void, ReplaceError> replace_file(const std::string &from, const std::string &to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
  // and a delete, which could leave `to` half written; the caller sees cross_device instead.
  if (!::MoveFileExW(to_wide_path(from).c_str(), to_wide_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    return ReplaceError{os_error(static_cast<int>(error)), error == ERROR_NOT_SAME_DEVICE};
  }
  return {};
}

bool same_file_system(const std::string &dir, const std::string &other_dir) {
  BY_HANDLE_FILE_INFORMATION info[2]{};
  const std::string *dirs[2] = {&dir, &other_dir};
  for (int i = 0; i < 2; ++i) {
    const UniqueHandle handle = open_to_inspect(to_wide_path(*dirs[i]));
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info[i])) {
      // When a directory cannot be asked about, the answer is true: the rename may be tried, and
      // its cross_device result settles the matter.
      return true;
    }
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber;
}

} // namespace ordel::sys
