// The tests' own way of starting programs and of changing the environment
// that those programs inherit. It shares no code with the platform layer
// under test (sys/), so that a fault there cannot hide from the tests that
// run the built programs. One implementation per platform:
// launch_posix.cpp and launch_win32.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ordel::test {

// What a program's standard output or error is connected to.
enum class Sink {
  capture,     // a pipe, read to its end into the Outcome
  null,        // the null device
  closed,      // not open at all
  broken_pipe, // a pipe whose reading end is already closed
  full,        // Linux: a device on which every write fails with "no space"
  stale,       // Windows: a handle value that names no open handle
  read_only,   // Windows: a handle that refuses every write
};

// A program to start. Standard input is always the null device.
struct Launch {
  // A path, or a name to look for on PATH.
  std::filesystem::path program;
  // Passed unchanged, so that they can be invalid Unicode (see
  // k_not_unicode).
  std::vector<std::string> args;
  std::filesystem::path cwd;
  Sink out = Sink::capture;
  Sink err = Sink::capture;
  // POSIX: in a process group of its own, which kill() ends as a whole.
  bool own_group = false;
};

// What a finished program run left behind.
struct Outcome {
  std::string out;
  std::string err;
  // Empty when the program ended by a signal.
  std::optional<int> status;
  // The signal that ended it (POSIX), if one did.
  std::optional<int> signal = std::nullopt;

  bool operator==(const Outcome &) const = default;
};

// A started program, waited for by finish() (or by the destructor).
class Launched {
public:
  // Starts the program; a program that cannot start fails the test and
  // gives nothing.
  static std::optional<Launched> start(const Launch &launch);

  Launched(Launched &&other) noexcept;
  Launched &operator=(Launched &&) = delete;
  Launched(const Launched &) = delete;
  Launched &operator=(const Launched &) = delete;
  ~Launched();

  // Ends the program at once: on POSIX by k_kill_signal, sent to its
  // process group if it has one of its own.
  void kill();
  // Reads the captured streams to their end and waits for the program.
  Outcome finish();

private:
  struct Handles;
  explicit Launched(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> m_handles;
};

#ifndef _WIN32
// The signal that kill() sends.
extern const int k_kill_signal;
#endif

// Starts the program and waits for it; one that cannot start fails the test
// and gives an empty Outcome.
inline Outcome launch(const Launch &launch) {
  std::optional<Launched> started = Launched::start(launch);
  return started ? started->finish() : Outcome{};
}

// The value of an environment variable of this process, or nothing when it
// is unset.
std::optional<std::string> get_env(const std::string &name);
// Sets (or, for nothing, unsets) an environment variable of this process.
void set_env(const std::string &name, const std::optional<std::string> &value);

// Text that is not valid Unicode on this platform: a byte that is not UTF-8
// on POSIX; on Windows an unpaired surrogate, written in the three-byte
// form that set_env() and launch() turn into that surrogate (and get_env()
// gives back for it). Read back with U+FFFD replacements, it gives one
// U+FFFD.
extern const std::string k_not_unicode;

} // namespace ordel::test
