// Stands in for cargo, git or any other program in the end-to-end tests.
//
// Every run appends one record to $FAKE_TOOL_DIR/calls.log: the program's
// name, its working directory and its arguments, separated by 0x1F. It then
// replays a response from files in $FAKE_TOOL_DIR, looked up under the first
// key that has a file: "{name} {arguments joined by blanks}", then
// "{name}-{first argument}", then "{name}":
//   {key}.out    bytes to write to standard output
//   {key}.pieces "SIZE MS": writes .out in pieces of SIZE bytes, each
//                flushed and followed by a wait of MS milliseconds
//   {key}.err    bytes to write to standard error
//   {key}.flood  a byte count N: writes N bytes to stderr and N to stdout,
//                interleaved, stderr first
//   {key}.close  present: closes standard output and error after writing;
//                "out" or "err": closes that stream alone
//   {key}.sleep  milliseconds to wait after writing, before ending
//   {key}.late   a byte count N: after the wait, writes N bytes of the
//                letters a to z, over and over, to the stream that .close
//                left open
//   {key}.exit   the exit code, or "signal" to end by a signal (on Windows:
//                to end as a process stopped by Ctrl+C does)
//
// On Windows the arguments are taken in UTF-16, as the C runtime splits the
// command line, and logged in UTF-8.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#endif

#include "support/fake_tool.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void emit(std::FILE *stream, const std::string &bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

void emit_in_pieces(std::FILE *stream, const std::string &bytes, const std::string &how) {
  std::size_t size = 1;
  long long pause = 0;
  std::istringstream(how) >> size >> pause;
  size = std::max<std::size_t>(size, 1);
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    emit(stream, bytes.substr(at, size));
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
}

void flood(std::size_t count) {
  const std::string chunk(65536, 'x');
  for (std::size_t done = 0; done < count; done += chunk.size()) {
    const std::size_t n = std::min(chunk.size(), count - done);
    std::fwrite(chunk.data(), 1, n, stderr);
    std::fwrite(chunk.data(), 1, n, stdout);
  }
  std::fflush(stderr);
  std::fflush(stdout);
}

int fake(const std::vector<std::string> &argv) {
  const char *dir_env = std::getenv("FAKE_TOOL_DIR");
  if (dir_env == nullptr) {
    std::fputs("fake tool: FAKE_TOOL_DIR is not set\n", stderr);
    return 99;
  }
  const fs::path dir(dir_env);
  const std::string name = fs::path(argv.at(0)).stem().string();
  const std::vector<std::string> args(argv.begin() + 1, argv.end());

  {
    std::ofstream log(dir / "calls.log", std::ios::binary | std::ios::app);
    log << name << '\x1f' << fs::current_path().string();
    for (const std::string &arg : args) {
      log << '\x1f' << arg;
    }
    log << '\n';
  }

  std::string key = name;
  if (!args.empty()) {
    std::string whole_line = name;
    for (const std::string &arg : args) {
      whole_line += " " + arg;
    }
    const auto has_response = [&](const std::string &candidate) {
      for (const char *suffix : ordel::test::k_response_suffixes) {
        std::error_code ignored;
        if (fs::exists(dir / (candidate + suffix), ignored)) {
          return true;
        }
      }
      return false;
    };
    for (const std::string &candidate : {whole_line, name + "-" + args.front()}) {
      if (has_response(candidate)) {
        key = candidate;
        break;
      }
    }
  }
  if (auto count = slurp(dir / (key + ".flood"))) {
    flood(std::stoull(*count));
  }
  if (auto out = slurp(dir / (key + ".out"))) {
    if (auto pieces = slurp(dir / (key + ".pieces"))) {
      emit_in_pieces(stdout, *out, *pieces);
    } else {
      emit(stdout, *out);
    }
  }
  if (auto err = slurp(dir / (key + ".err"))) {
    emit(stderr, *err);
  }
  std::FILE *left_open = nullptr;
  if (auto close = slurp(dir / (key + ".close"))) {
    if (*close == "out") {
      left_open = stderr;
    } else if (*close == "err") {
      left_open = stdout;
    }
    for (std::FILE *stream : {stdout, stderr}) {
      if (stream != left_open) {
        std::fclose(stream);
      }
    }
  }
  if (auto sleep = slurp(dir / (key + ".sleep"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(*sleep)));
  }
  if (auto late = slurp(dir / (key + ".late")); late && left_open != nullptr) {
    emit(left_open, ordel::test::letters(std::stoull(*late)));
  }
  const std::string exit = slurp(dir / (key + ".exit")).value_or("0");
  if (exit.rfind("signal", 0) == 0) {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 0xC000013A);
#else
    std::signal(SIGKILL, SIG_DFL);
    std::raise(SIGKILL);
#endif
  }
  return std::atoi(exit.c_str());
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> utf8;
  for (int i = 0; i < argc; ++i) {
    const int size = static_cast<int>(std::wcslen(argv[i]));
    std::string arg(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, argv[i], size,
                                                                   nullptr, 0, nullptr, nullptr)),
                    '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[i], size, arg.data(), static_cast<int>(arg.size()),
                          nullptr, nullptr);
    utf8.push_back(std::move(arg));
  }
  return fake(utf8);
}
#else
int main(int argc, char **argv) {
  return fake({argv, argv + argc});
}
#endif
