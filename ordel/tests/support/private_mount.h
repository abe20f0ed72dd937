// Mounts that only the test process and the programs it starts can see.
// Linux only (linux_helpers.h): elsewhere every mount fails, saying so.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ordel::test {

// A mount on a directory, made in a mount namespace of the test process's
// own (so that it vanishes with the process, whatever happens), and
// unmounted when the object goes away. Mounting needs privileges: check
// failure() and skip the test with it.
class PrivateMount {
public:
  // A tmpfs of `bytes` on `dir`.
  static PrivateMount tmpfs(const std::filesystem::path &dir, std::size_t bytes);
  // `dir` bound onto itself, read-only.
  static PrivateMount read_only(const std::filesystem::path &dir);

  PrivateMount(PrivateMount &&other) noexcept;
  PrivateMount &operator=(PrivateMount &&) = delete;
  PrivateMount(const PrivateMount &) = delete;
  PrivateMount &operator=(const PrivateMount &) = delete;
  ~PrivateMount();

  // Empty when the mount stands, otherwise why it could not be made.
  const std::string &failure() const {
    return m_failure;
  }

private:
  PrivateMount(std::filesystem::path dir, std::string failure);

  std::filesystem::path m_dir;
  std::string m_failure;
};

} // namespace ordel::test
