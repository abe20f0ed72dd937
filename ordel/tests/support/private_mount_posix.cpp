/*
 * Mounts a tmpfs or a read-only bind for one object's lifetime. Both factories first enter a
 * private mount namespace, then mount, and report trouble as text in the object instead of
 * throwing it. An empty text means that the mount stands, and the destructor relies on it to
 * decide whether to unmount. Without the Linux helpers both factories give a fixed failure text
 * and mount nothing.
 */
#include "support/private_mount.h"

#include "support/linux_helpers.h"

#ifdef ORDEL_LINUX_HELPERS
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

namespace ordel::test {

PrivateMount::PrivateMount(std::filesystem::path dir, std::string failure)
    : m_dir(std::move(dir)), m_failure(std::move(failure)) {}

PrivateMount::PrivateMount(PrivateMount &&other) noexcept
    : m_dir(std::move(other.m_dir)), m_failure(std::move(other.m_failure)) {
  // A moved-from string may be left empty, which would make both objects unmount the directory.
  other.m_failure = "moved away";
}

#ifdef ORDEL_LINUX_HELPERS

namespace {

// Reads errno, so call it before anything else can change it.
std::string failed(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

// Moves the process into a mount namespace of its own, once, where no mount
// propagates back.
std::string enter_private_namespace() {
  // The result is kept, so a failure here is returned to later calls without another try.
  static const std::string failure = [] {
    if (::unshare(CLONE_NEWNS) != 0) {
      return failed("no mount namespace of our own (unshare)");
    }
    // Mounts copied into the new namespace stay shared with the old one until this makes them
    // private.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return failed("mounts cannot be made private");
    }
    return std::string();
  }();
  return failure;
}

} // namespace

PrivateMount::~PrivateMount() {
  if (m_failure.empty()) {
    ::umount2(m_dir.c_str(), MNT_DETACH);
  }
}

PrivateMount PrivateMount::tmpfs(const std::filesystem::path &dir, std::size_t bytes) {
  if (std::string failure = enter_private_namespace(); !failure.empty()) {
    return {dir, failure};
  }
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return {dir, failed("mount -t tmpfs")};
  }
  return {dir, ""};
}

PrivateMount PrivateMount::read_only(const std::filesystem::path &dir) {
  if (std::string failure = enter_private_namespace(); !failure.empty()) {
    return {dir, failure};
  }
  if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return {dir, failed("mount --bind")};
  }
  // Linux ignores MS_RDONLY when a bind is first made, so it takes this second step. With MS_BIND,
  // only this mount becomes read-only, not the file system beneath it.
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    // Taken before the unmount, which may change errno. The bind is undone here because the
    // destructor skips an object with a failure.
    std::string failure = failed("mount -o remount,bind,ro");
    ::umount2(dir.c_str(), MNT_DETACH);
    return {dir, failure};
  }
  return {dir, ""};
}

#else

namespace {

const char *const k_no_private_mounts =
    "private mounts need Linux's mount namespaces, which this build leaves out";

} // namespace

PrivateMount::~PrivateMount() = default;

PrivateMount PrivateMount::tmpfs(const std::filesystem::path &dir, std::size_t) {
  return {dir, k_no_private_mounts};
}

PrivateMount PrivateMount::read_only(const std::filesystem::path &dir) {
  return {dir, k_no_private_mounts};
}

#endif

} // namespace ordel::test
