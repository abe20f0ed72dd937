// Windows only: child processes through CreateProcessW.
#include <windows.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "sys/child_parts.h"
#include "sys/path.h"
#include "sys/process.h"
#include "sys/unique_handle_win32.h"
#include "sys/wide_win32.h"
#include "sys/windows_command_line.h"

namespace ordel::sys {

// Our end of a pipe from a child's output stream, read asynchronously so
// that two of them can be read together on one thread. Outside the anonymous
// namespace, as ChildParts holds it.
class PipeReader {
public:
  PipeReader(UniqueHandle pipe, UniqueHandle event)
      : m_pipe(std::move(pipe)), m_event(std::move(event)) {
    m_overlapped.hEvent = m_event.get();
  }
  PipeReader(const PipeReader &) = delete;
  PipeReader &operator=(const PipeReader &) = delete;
  ~PipeReader() {
    if (m_pending) {
      DWORD ignored = 0;
      ::CancelIoEx(m_pipe.get(), &m_overlapped);
      ::GetOverlappedResult(m_pipe.get(), &m_overlapped, &ignored, TRUE);
    }
  }

  bool open() const {
    return m_open;
  }
  HANDLE event() const {
    return m_event.get();
  }

  // Starts the next read; its completion signals event().
  SysResult<> start() {
    if (::ReadFile(m_pipe.get(), m_buffer.data(), static_cast<DWORD>(m_buffer.size()), nullptr,
                   &m_overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      m_pending = true;
      return {};
    }
    return end_or_error();
  }

  // The bytes of the completed read, valid until the next start(); none at
  // the end of the stream.
  SysResult<std::string_view> finish() {
    m_pending = false;
    DWORD n = 0;
    if (!::GetOverlappedResult(m_pipe.get(), &m_overlapped, &n, FALSE)) {
      if (auto ended = end_or_error(); !ended) {
        return std::move(ended).error();
      }
      return std::string_view();
    }
    return std::string_view(m_buffer.data(), n);
  }

private:
  SysResult<> end_or_error() {
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      m_open = false;
      return {};
    }
    return os_error(static_cast<int>(error));
  }

  UniqueHandle m_pipe;
  UniqueHandle m_event;
  OVERLAPPED m_overlapped{};
  std::array<char, 65536> m_buffer;
  bool m_open = true;
  bool m_pending = false;
};

namespace {

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_file(const std::wstring &path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The directories where a bare program name is looked for, in order: the
// system directories, then the entries of PATH. The current directory is
// not among them.
std::vector<std::wstring> search_directories() {
  std::vector<std::wstring> dirs;
  std::array<wchar_t, MAX_PATH + 1> buffer{};
  if (const UINT n = ::GetSystemDirectoryW(buffer.data(), MAX_PATH); n > 0 && n <= MAX_PATH) {
    dirs.emplace_back(buffer.data(), n);
  }
  if (const UINT n = ::GetWindowsDirectoryW(buffer.data(), MAX_PATH); n > 0 && n <= MAX_PATH) {
    dirs.emplace_back(buffer.data(), n);
  }
  std::wstring path(::GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) {
      end = path.size();
    }
    std::wstring dir = path.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') {
      dir = dir.substr(1, dir.size() - 2);
    }
    if (!dir.empty()) {
      dirs.push_back(std::move(dir));
    }
    start = end + 1;
  }
  return dirs;
}

// The program file to start. ".exe" is added when the file name has no
// extension. A name with a directory or drive part is taken as given (a
// relative one is resolved against this process's directory, not the
// child's); a bare name is looked for in search_directories().
SysResult<std::wstring> resolve_program(const std::string &program) {
  std::wstring name = to_wide(program);
  const std::size_t file_name = name.find_last_of(L"\\/:") + 1;
  if (file_name == name.size()) {
    return SysError{"program path has no file name"};
  }
  if (name.find(L'.', file_name) == std::wstring::npos) {
    name += L".exe";
  }
  if (file_name > 0) {
    return to_wide_path(from_wide(name));
  }
  for (std::wstring candidate : search_directories()) {
    if (!is_separator(candidate.back())) {
      candidate += L'\\';
    }
    candidate += name;
    if (is_file(candidate)) {
      return candidate;
    }
  }
  return SysError{"program not found"};
}

// The child's working directory as CreateProcessW takes it. A process's
// current directory is limited to MAX_PATH (less the separator the system
// adds) unless the program is long-path aware and the machine enables long
// paths, which cannot be asked of every child: a directory whose full path
// is longer is given by its short (8.3) name where its volume keeps those.
// One that is longer even so is refused here as CreateProcessW would refuse
// it.
SysResult<std::wstring> child_working_dir(const std::string &dir) {
  constexpr std::size_t k_longest = MAX_PATH - 2;
  std::wstring wide = to_wide(dir);
  const std::wstring full = full_path(wide);
  if (wide.empty() || full.empty() || full.size() <= k_longest) {
    // An empty one is the parent's; a malformed one fails the start.
    return wide;
  }
  const std::wstring verbatim = to_wide(verbatim_path(from_wide(full)));
  std::wstring short_name(verbatim.size() + 1, L'\0');
  const DWORD length = ::GetShortPathNameW(verbatim.c_str(), short_name.data(),
                                           static_cast<DWORD>(short_name.size()));
  if (length > 0 && length < short_name.size()) {
    short_name.resize(length);
    std::wstring plain = to_wide(plain_path(from_wide(short_name)));
    if (plain.size() <= k_longest) {
      return plain;
    }
  }
  return os_error(ERROR_DIRECTORY);
}

// The handles that the child gets as its standard streams. They are
// inheritable copies, closed once the child has started.
struct ChildStreams {
  std::array<UniqueHandle, 3> handles;
};

// An inheritable copy of `handle`; null for a handle that is not open.
UniqueHandle inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return UniqueHandle();
  }
  return UniqueHandle(copy);
}

SysResult<UniqueHandle> spawn(const Command &command, ChildStreams streams) {
  auto path = resolve_program(command.program);
  if (!path) {
    return std::move(path).error();
  }
  std::vector<std::wstring> argv;
  argv.reserve(command.args.size() + 1);
  argv.push_back(to_wide(command.program));
  for (const std::string &arg : command.args) {
    argv.push_back(to_wide(arg));
  }
  std::wstring line = build_command_line(argv);
  auto working_dir = child_working_dir(command.working_dir);
  if (!working_dir) {
    return std::move(working_dir).error();
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams.handles[0].get();
  startup.hStdOutput = streams.handles[1].get();
  startup.hStdError = streams.handles[2].get();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        working_dir->empty() ? nullptr : working_dir->c_str(), &startup,
                        &process)) {
    return last_os_error();
  }
  ::CloseHandle(process.hThread);
  return UniqueHandle(process.hProcess);
}

SysResult<ExitStatus> wait_for(const UniqueHandle &process) {
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
    return last_os_error();
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    return last_os_error();
  }
  return ExitStatus{static_cast<int>(code)};
}

struct OutputPipe {
  UniqueHandle ours;  // read end, overlapped
  UniqueHandle child; // write end, inheritable
};

// Anonymous pipes cannot be read asynchronously; a named pipe with a name
// of its own can.
SysResult<OutputPipe> make_output_pipe() {
  static unsigned serial = 0;
  for (int attempt = 0;; ++attempt) {
    const std::wstring name = L"\\\\.\\pipe\\ordel-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(serial++);
    UniqueHandle ours(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
        65536, 0, nullptr));
    if (!ours.valid()) {
      // A name already taken (by another process of ours) gives access
      // denied: take the next one.
      if (::GetLastError() == ERROR_ACCESS_DENIED && attempt < 100) {
        continue;
      }
      return last_os_error();
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle child(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                     &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!child.valid()) {
      return last_os_error();
    }
    return OutputPipe{std::move(ours), std::move(child)};
  }
}

SysResult<std::unique_ptr<PipeReader>> make_reader(UniqueHandle pipe) {
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) {
    return last_os_error();
  }
  return std::make_unique<PipeReader>(std::move(pipe), std::move(event));
}

// Reads both pipes until both are at their end, standard output into the
// sink, standard error into `err_text`.
SysResult<> drain(PipeReader &out, PipeReader &err, OutputSink sink, std::string &err_text) {
  std::array<PipeReader *, 2> readers{&out, &err};
  for (PipeReader *reader : readers) {
    if (auto started = reader->start(); !started) {
      return started;
    }
  }
  for (;;) {
    std::array<HANDLE, 2> events{};
    std::array<PipeReader *, 2> waiting{};
    DWORD count = 0;
    for (PipeReader *reader : readers) {
      if (reader->open()) {
        events[count] = reader->event();
        waiting[count++] = reader;
      }
    }
    if (count == 0) {
      return {};
    }
    const DWORD woken = ::WaitForMultipleObjects(count, events.data(), FALSE, INFINITE);
    if (woken >= WAIT_OBJECT_0 + count) {
      return last_os_error();
    }
    PipeReader &reader = *waiting[woken - WAIT_OBJECT_0];
    auto bytes = reader.finish();
    if (!bytes) {
      return std::move(bytes).error();
    }
    if (!bytes->empty()) {
      if (&reader == &out) {
        sink(*bytes);
      } else {
        err_text.append(*bytes);
      }
    }
    if (reader.open()) {
      if (auto started = reader.start(); !started) {
        return started;
      }
    }
  }
}

} // namespace

// A started child and our ends of its pipes. A child let go before it was
// waited for has its pipes closed first, so that it cannot stall on them.
struct ChildParts {
  ~ChildParts() {
    close_pipes(*this);
    if (process.valid()) {
      ::WaitForSingleObject(process.get(), INFINITE);
    }
  }

  UniqueHandle process;
  std::unique_ptr<PipeReader> out;
  std::unique_ptr<PipeReader> err;
};

void ChildPartsDeleter::operator()(ChildParts *parts) const noexcept {
  delete parts;
}

SysResult<> drain_pipes(ChildParts &parts, OutputSink sink, std::string &err) {
  return drain(*parts.out, *parts.err, sink, err);
}

void close_pipes(ChildParts &parts) {
  parts.out.reset();
  parts.err.reset();
}

SysResult<ExitStatus> wait_for_child(ChildParts &parts) {
  const UniqueHandle process = std::move(parts.process);
  return wait_for(process);
}

void append_captured(std::string &output, std::string_view bytes) {
  output.append(bytes);
}

SysResult<CapturingChild> CapturingChild::start(const Command &command) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueHandle null_in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_in.valid()) {
    return last_os_error();
  }
  auto out_pipe = make_output_pipe();
  if (!out_pipe) {
    return std::move(out_pipe).error();
  }
  auto err_pipe = make_output_pipe();
  if (!err_pipe) {
    return std::move(err_pipe).error();
  }
  auto out_reader = make_reader(std::move(out_pipe->ours));
  if (!out_reader) {
    return std::move(out_reader).error();
  }
  auto err_reader = make_reader(std::move(err_pipe->ours));
  if (!err_reader) {
    return std::move(err_reader).error();
  }

  ChildStreams streams;
  streams.handles = {std::move(null_in), std::move(out_pipe->child), std::move(err_pipe->child)};
  // The child's ends are closed when spawn() returns, so that the pipes end
  // when the child does.
  auto process = spawn(command, std::move(streams));
  if (!process) {
    return std::move(process).error();
  }
  return CapturingChild(
      Parts(new ChildParts{std::move(*process), std::move(*out_reader), std::move(*err_reader)}));
}

SysResult<ExitStatus> run_inherited(const Command &command) {
  ChildStreams streams;
  const std::array<DWORD, 3> which{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (std::size_t i = 0; i < which.size(); ++i) {
    streams.handles[i] = inheritable_copy(::GetStdHandle(which[i]));
  }
  auto process = spawn(command, std::move(streams));
  if (!process) {
    return std::move(process).error();
  }
  return wait_for(*process);
}

} // namespace ordel::sys
