// Windows only: programs started by CreateProcessW with a command line
// quoted here, their captured streams read together on two threads, and the
// environment through GetEnvironmentVariableW and SetEnvironmentVariableW
// (which, unlike the C runtime's _wputenv_s, keep a variable that is set
// to nothing).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <thread>

#include "support/launch.h"

namespace ordel::test {

struct Launched::Handles {
  HANDLE process = nullptr;
  // The reading ends of the captured streams; null for none.
  HANDLE out = nullptr;
  HANDLE err = nullptr;
};

namespace {

// UTF-16 for UTF-8 text in which the three-byte forms of surrogates stand
// for themselves (see k_not_unicode). The text is the tests' own, so it is
// taken to be well formed.
std::wstring wide(std::string_view text) {
  std::wstring result;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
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

// The reverse of wide(): UTF-8, with an unpaired surrogate in its
// three-byte form.
std::string narrow(std::wstring_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(text[i]);
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint16_t>(text[++i]) - 0xDC00);
    }
    if (code < 0x80) {
      result += static_cast<char>(code);
      continue;
    }
    const int trailing = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    const unsigned lead_bits[] = {0, 0xC0, 0xE0, 0xF0};
    result += static_cast<char>(lead_bits[trailing] | (code >> (6 * trailing)));
    for (int k = trailing - 1; k >= 0; --k) {
      result += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    }
  }
  return result;
}

// One argument as the C runtime splits a command line: quoted when it is
// empty or holds a blank or a quote; inside the quotes, a run of
// backslashes is doubled where a quote or the closing quote follows it, and
// a quote is escaped.
std::wstring quoted(const std::wstring &arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, L'\\');
  return result + L'"';
}

std::string read_to_end(HANDLE pipe) {
  std::string text;
  std::vector<char> buffer(1 << 16);
  DWORD n = 0;
  // A pipe ends with a failed read (ERROR_BROKEN_PIPE); a read of nothing
  // is no end.
  while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
    text.append(buffer.data(), n);
  }
  return text;
}

void close_handle(HANDLE &handle) {
  if (handle != nullptr) {
    ::CloseHandle(handle);
    handle = nullptr;
  }
}

} // namespace

Launched::Launched(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

Launched::Launched(Launched &&other) noexcept = default;

Launched::~Launched() {
  if (m_handles && m_handles->process != nullptr) {
    finish();
  }
}

std::optional<Launched> Launched::start(const Launch &launch) {
  auto handles = std::make_unique<Handles>();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // This process's copies of the handles that the child gets.
  std::vector<HANDLE> given;
  const auto open_null = [&](DWORD access) {
    const HANDLE handle =
        ::CreateFileW(L"NUL", access, share, &inheritable, OPEN_EXISTING, 0, nullptr);
    given.push_back(handle);
    return handle;
  };
  const auto connect = [&](Sink sink, HANDLE &reader) -> HANDLE {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    switch (sink) {
    case Sink::capture:
    case Sink::broken_pipe:
      if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        ADD_FAILURE() << "CreatePipe: error " << ::GetLastError();
        return nullptr;
      }
      if (sink == Sink::capture) {
        ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        reader = read_end;
      } else {
        ::CloseHandle(read_end);
      }
      given.push_back(write_end);
      return write_end;
    case Sink::null:
      return open_null(GENERIC_WRITE);
    case Sink::read_only:
      return open_null(GENERIC_READ);
    case Sink::closed:
      return nullptr;
    case Sink::stale:
      // Far beyond any handle that a test process holds.
      return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7FFF0000));
    case Sink::full:
      ADD_FAILURE() << "a sink of POSIX only";
      return nullptr;
    }
    return nullptr;
  };
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_null(GENERIC_READ);
  startup.hStdOutput = connect(launch.out, handles->out);
  startup.hStdError = connect(launch.err, handles->err);

  std::wstring line = quoted(launch.program.wstring());
  for (const std::string &arg : launch.args) {
    line += L' ' + quoted(wide(arg));
  }
  const std::wstring cwd = launch.cwd.wstring();
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  const DWORD error = ::GetLastError();
  for (HANDLE handle : given) {
    close_handle(handle);
  }
  if (!started) {
    close_handle(handles->out);
    close_handle(handles->err);
    ADD_FAILURE() << "cannot start " << launch.program << ": error " << error;
    return std::nullopt;
  }
  ::CloseHandle(process.hThread);
  handles->process = process.hProcess;
  return Launched(std::move(handles));
}

void Launched::kill() {
  ::TerminateProcess(m_handles->process, 1);
}

Outcome Launched::finish() {
  Outcome outcome;
  std::thread err_reader;
  if (m_handles->err != nullptr) {
    err_reader = std::thread([&] { outcome.err = read_to_end(m_handles->err); });
  }
  if (m_handles->out != nullptr) {
    outcome.out = read_to_end(m_handles->out);
  }
  if (err_reader.joinable()) {
    err_reader.join();
  }
  close_handle(m_handles->out);
  close_handle(m_handles->err);
  ::WaitForSingleObject(m_handles->process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(m_handles->process, &code);
  close_handle(m_handles->process);
  outcome.status = static_cast<int>(code);
  return outcome;
}

std::optional<std::string> get_env(const std::string &name) {
  const std::wstring wide_name = wide(name);
  // Without a buffer: the size that the value takes with its terminating
  // null, so at least 1 for a variable that is set; 0 for one that is not.
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  return narrow(value);
}

void set_env(const std::string &name, const std::optional<std::string> &value) {
  ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

const std::string k_not_unicode = "\xED\xA0\x80";

} // namespace ordel::test
