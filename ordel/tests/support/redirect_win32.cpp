// Windows only: CreateProcessW with hand-made standard handles, and the
// environment.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "support/redirect.h"
#include "sys/windows_command_line.h"

namespace ordel::test {

namespace {

// UTF-16 for UTF-8 text in which the three-byte forms of surrogates stand
// for themselves (see k_not_unicode). The text is the tests' own, so it is
// taken to be well formed.
std::wstring wide(std::string_view text) {
  // Decoded by hand because the Windows converter replaces a lone surrogate, and tests need one to
  // reach the child. The bytes ED A0 80 become the single unit 0xD800.
  std::wstring result;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    // The lead byte alone gives the length of the sequence, and 0x7F >> length leaves its payload
    // bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600 after the subtraction,
    // which splits into 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      result += static_cast<wchar_t>(0xD800 + (code >> 10));
      result += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      result += static_cast<wchar_t>(code);
    }
  }
  return result;
}

// The handle that the child gets for `sink` (inheritable), or a value that
// is not an open handle.
HANDLE open_sink(Sink sink, const std::filesystem::path &capture_file) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  switch (sink) {
  // CREATE_ALWAYS empties a file left by an earlier run in the same directory.
  case Sink::capture:
    return ::CreateFileW(capture_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  case Sink::closed:
    return nullptr;
  case Sink::stale:
    // Far beyond any handle that a test process holds.
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7FFF0000));
  case Sink::read_only:
    return ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         OPEN_EXISTING, 0, nullptr);
  // The read end is closed before the child starts. Both ends are inheritable, so a child that got
  // the read end too would keep the pipe alive and its writes would not fail.
  case Sink::broken_pipe: {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) {
      return nullptr;
    }
    ::CloseHandle(read_end);
    return write_end;
  }
  case Sink::full:
    ADD_FAILURE() << "a sink of POSIX only";
    return nullptr;
  }
  return nullptr;
}

// Only these sinks open a real handle. The values for closed and stale must not go to CloseHandle.
bool owns(Sink sink) {
  return sink == Sink::capture || sink == Sink::read_only || sink == Sink::broken_pipe;
}

// Binary mode keeps CR LF as the child wrote it. A file that cannot be opened reads as empty.
std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The three-byte form of U+D800, which is not valid UTF-8; wide() turns it into one unpaired
// surrogate.
const std::string k_not_unicode = "\xED\xA0\x80";

// No value removes the variable, while an empty string is passed on as a value. The temporaries
// from wide() live until the call returns.
void set_env(const std::string &name, const std::optional<std::string> &value) {
  ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

Outcome run_redirected(const std::filesystem::path &program, const std::vector<std::string> &args,
                       const std::filesystem::path &cwd, Sink out, Sink err) {
  const std::filesystem::path out_file = cwd / "redirected.out";
  const std::filesystem::path err_file = cwd / "redirected.err";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE in_handle = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inheritable, OPEN_EXISTING, 0, nullptr);
  const HANDLE out_handle = open_sink(out, out_file);
  const HANDLE err_handle = open_sink(err, err_file);

  std::vector<std::wstring> argv{program.wstring()};
  for (const std::string &arg : args) {
    argv.push_back(wide(arg));
  }
  // CreateProcessW may write to its command line, so it gets the string's own mutable buffer.
  std::wstring line = sys::build_command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the child ignores the three handles set below.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_handle;
  startup.hStdOutput = out_handle;
  startup.hStdError = err_handle;
  PROCESS_INFORMATION process{};
  // TRUE lets the child inherit the handles. The null environment gives it this process's own, so
  // earlier set_env calls reach it.
  const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, cwd.c_str(), &startup, &process);
  ::CloseHandle(in_handle);
  for (const auto &[sink, handle] : {std::pair{out, out_handle}, std::pair{err, err_handle}}) {
    if (owns(sink)) {
      ::CloseHandle(handle);
    }
  }
  // A child that did not start leaves the status unset, which differs from an exit code of 0.
  Outcome outcome;
  if (!started) {
    ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
    return outcome;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  outcome.status = static_cast<int>(code);
  // Read only after the child has ended, and only for capture, so that a file from an earlier run
  // is not taken for this one's output.
  if (out == Sink::capture) {
    outcome.out = read_file(out_file);
  }
  if (err == Sink::capture) {
    outcome.err = read_file(err_file);
  }
  return outcome;
}

} // namespace ordel::test
