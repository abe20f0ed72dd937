// `ordel ico` run in a directory outside the workspace.
#include <fstream>
#include <thread>

#include "support/error_texts.h"
#include "support/memory.h"
#include "support/png.h"
#include "support/workspace.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/private_mount.h"
#else
#include <windows.h>
#endif

namespace ordel::test {
namespace {

const std::string k_usage_ico = "ordel: usage: cargo ordel ico <out.ico> <in.png>\xE2\x80\xA6\n";

std::string little_endian(std::uint64_t value, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string entry(char side, std::size_t size, std::size_t offset) {
  return std::string{side, side, '\0', '\0', '\x01', '\0', '\x20', '\0'} + little_endian(size, 4) +
         little_endian(offset, 4);
}

// The icon of one PNG, as ico writes it.
std::string icon_of(const std::string &png, char side) {
  return std::string("\0\0\x01\0\x01\0", 6) + entry(side, png.size(), 22) + png;
}

class Ico : public WorkspaceTest {
protected:
  // Writes a file in elsewhere(), where ordel runs.
  static void put(const std::string &name, const std::string &bytes) {
    fs::create_directories((elsewhere() / name).parent_path());
    std::ofstream(elsewhere() / name, std::ios::binary) << bytes;
  }
};

TEST_F(Ico, WritesOneImageRelativeToTheCurrentDirectory) {
  const std::string png = make_png(256);
  put("icon-256.png", png);
  fs::create_directories(elsewhere() / "icons");
  const Outcome outcome = ordel({"ico", "icons/app.ico", "icon-256.png"});
  EXPECT_EQ(outcome.out,
            "icons/app.ico: 1 images, " + std::to_string(22 + png.size()) + " bytes\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(elsewhere() / "icons/app.ico"),
            std::string("\0\0\x01\0\x01\0", 6) + entry('\0', png.size(), 22) + png);
  EXPECT_FALSE(fs::exists(root() / "icons"));
}

TEST_F(Ico, WritesImagesInArgumentOrderOverAnExistingFile) {
  const std::string a = make_png(16);
  const std::string b = make_png(32);
  put("a.png", a);
  put("b.png", b);
  put("app.ico", std::string(100000, 'x'));
  const fs::path output = elsewhere() / "app.ico";
  const Outcome outcome = ordel({"ico", output.string(), "a.png", "b.png", "a.png"});
  const std::size_t total = 54 + 2 * a.size() + b.size();
  EXPECT_EQ(outcome.out, output.string() + ": 3 images, " + std::to_string(total) + " bytes\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read(output), std::string("\0\0\x01\0\x03\0", 6) + entry(16, a.size(), 54) +
                              entry(32, b.size(), 54 + a.size()) +
                              entry(16, a.size(), 54 + a.size() + b.size()) + a + b + a);
}

// An output forgotten on the command line makes the first PNG the output:
// refused, however the path to that input is spelled, and nothing changes.
TEST_F(Ico, RefusesAnOutputThatIsOneOfTheInputs) {
  const std::string png16 = make_png(16);
  const std::string png32 = make_png(32);
  put("app-16.png", png16);
  put("app-32.png", png32);
  fs::create_directories(elsewhere() / "sub");
  struct SameCase {
    std::vector<std::string> args;
    std::string named;
  };
  std::vector<SameCase> cases = {
      {{"ico", "app-16.png", "app-16.png", "app-32.png"}, "app-16.png"},
      {{"ico", "app-32.png", "app-16.png", "app-32.png"}, "app-32.png"},
      {{"ico", "./sub/../app-16.png", "app-32.png", "app-16.png"}, "app-16.png"},
      {{"ico", (elsewhere() / "app-32.png").string(), "app-32.png"}, "app-32.png"},
  };
#ifndef _WIN32
  fs::create_symlink("app-16.png", elsewhere() / "link.png");
  cases.push_back({{"ico", "link.png", "app-16.png"}, "app-16.png"});
#endif
  for (const SameCase &c : cases) {
    const Outcome outcome = ordel(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "ordel: the output " + c.args[1] + " is also the input " + c.named + "\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(elsewhere() / "app-16.png"), png16);
    EXPECT_EQ(read(elsewhere() / "app-32.png"), png32);
  }
  // A read failure comes first, as for any input.
  EXPECT_EQ(ordel({"ico", "app-16.png", "app-16.png", "missing.png"}).err,
            "ordel: read missing.png: " + k_not_found + "\n");
}

TEST_F(Ico, RefusesBeforeWritingAnything) {
  const std::string size_message = "ordel: icon images must be square and at most 256 px, got ";
  put("a.png", make_png(16));
  put("wide.png", make_png(16).replace(16, 8, std::string("\0\0\0\x30\0\0\0\x20", 8)));
  put("big.png", make_png(257));
  put("photo.jpg",
      std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xDB\0C", 24));
  fs::create_directories(elsewhere() / "folder");
  struct RefusalCase {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<RefusalCase> cases = {
      {{"ico"}, k_usage_ico},
      {{"ico", "out.ico"}, "ordel: need at least one PNG\n"},
      {{"ico", "out.ico", "photo.jpg", "missing.png", "a.png"},
       "ordel: read missing.png: " + k_not_found + "\n"},
      {{"ico", "out.ico", "a.png", "folder"}, "ordel: read folder: " + k_is_directory + "\n"},
      {{"ico", "out.ico", "a.png", "photo.jpg", "wide.png"}, "ordel: not a PNG file\n"},
      {{"ico", "out.ico", "a.png", "wide.png", "photo.jpg"}, size_message + "48x32\n"},
      {{"ico", "out.ico", "big.png"}, size_message + "257x257\n"},
      {{"ico", "folder", "a.png"}, "ordel: write folder: " + k_is_directory + "\n"},
      {{"ico", "nowhere/out.ico", "a.png"},
       "ordel: write nowhere/out.ico: " + k_path_not_found + "\n"},
  };
  put("out.ico", "earlier icon");
  for (const RefusalCase &c : cases) {
    const Outcome outcome = ordel(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(elsewhere() / "out.ico"), "earlier icon") << c.err;
  }
  EXPECT_FALSE(fs::exists(elsewhere() / "nowhere"));
}

TEST_F(Ico, RefusesMoreImagesThanTheCountHoldsAfterReadingAll) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows command line holds at most 32,767 characters";
#endif
  put("a.png", make_png(1));
  put("photo.jpg", "\xFF\xD8\xFF\xE0");
  std::vector<std::string> args{"ico", "out.ico"};
  args.insert(args.end(), 65535, "a.png");
  args.emplace_back("photo.jpg");
  Outcome outcome = ordel(args);
  EXPECT_EQ(outcome.err, "ordel: at most 65535 PNGs fit in an icon file\n");
  EXPECT_EQ(outcome.status, 1);
  args.back() = "missing.png";
  outcome = ordel(args);
  EXPECT_EQ(outcome.err, "ordel: read missing.png: " + k_not_found + "\n");
  EXPECT_FALSE(fs::exists(elsewhere() / "out.ico"));
}

TEST_F(Ico, WritesToADeviceDirectly) {
#ifdef _WIN32
  const std::string null_device = "NUL";
#else
  const std::string null_device = "/dev/null";
#endif
  const std::string png = make_png(16);
  put("a.png", png);
  const Outcome outcome = ordel({"ico", null_device, "a.png"});
  EXPECT_EQ(outcome.out,
            null_device + ": 1 images, " + std::to_string(22 + png.size()) + " bytes\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
#ifndef _WIN32
  EXPECT_EQ(fs::status(null_device).type(), fs::file_type::character);
#endif
  EXPECT_EQ(listing(elsewhere()), std::vector<std::string>{"a.png"});
}

// "\\.\" before a drive names the file that the drive's own path names: the
// icon replaces it whole, where a device would be written to directly.
TEST_F(Ico, ReplacesAFileNamedThroughTheDeviceNamespace) {
#ifndef _WIN32
  GTEST_SKIP() << "a Windows path form";
#else
  const std::string png = make_png(16);
  put("a.png", png);
  put("app.ico", "old icon");
  // The old file's second name shows whether it was replaced or written over.
  fs::create_hard_link(elsewhere() / "app.ico", elsewhere() / "old.ico");
  const std::string output = "\\\\.\\" + (elsewhere() / "app.ico").string();
  const Outcome outcome = ordel({"ico", output, "a.png"});
  EXPECT_EQ(outcome.out, output + ": 1 images, " + std::to_string(22 + png.size()) + " bytes\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read(elsewhere() / "app.ico"), icon_of(png, 16));
  EXPECT_EQ(read(elsewhere() / "old.ico"), "old icon");
  EXPECT_EQ(listing(elsewhere()), (std::vector<std::string>{"a.png", "app.ico", "old.ico"}));
#endif
}

#ifndef _WIN32
TEST_F(Ico, WritesIntoAFifoDirectly) {
  const std::string png = make_png(16);
  put("a.png", png);
  const fs::path fifo = elsewhere() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading first, so that ordel's open for writing does not wait;
  // the icon fits the pipe's buffer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome outcome = ordel({"ico", "pipe", "a.png"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::string received(65536, '\0');
  const ssize_t n = ::read(reader, received.data(), received.size());
  ::close(reader);
  ASSERT_GE(n, 0);
  received.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(received, icon_of(png, 16));
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(listing(elsewhere()), (std::vector<std::string>{"a.png", "pipe"}));
}

// An input is read only as far as it counts: one that never ends is refused
// by its first bytes at once, a later input's read failure still comes
// first, and a pipe that carries a PNG to its end serves as a file does.
TEST_F(Ico, ReadsEachInputOnlyAsFarAsItCounts) {
  const std::string png = make_png(16) + std::string(200000, 'x');
  put("long.png", png);
  put("wide.png", make_png(16).replace(16, 8, std::string("\0\0\0\x30\0\0\0\x20", 8)));
  const auto ico_of_pipe = [](const std::string &command) {
    return run("sh", {"-c", command + " | exec \"$0\" ico out.ico /dev/stdin", ORDEL_E2E_PATH},
               elsewhere());
  };
  EXPECT_EQ(ordel({"ico", "out.ico", "/dev/zero"}), (Outcome{"", "ordel: not a PNG file\n", 1}));
  EXPECT_EQ(ordel({"ico", "out.ico", "/dev/zero", "missing.png"}).err,
            "ordel: read missing.png: " + k_not_found + "\n");
  EXPECT_EQ(ico_of_pipe("cat wide.png /dev/zero"),
            (Outcome{"", "ordel: icon images must be square and at most 256 px, got 48x32\n", 1}));
  EXPECT_FALSE(fs::exists(elsewhere() / "out.ico"));
  EXPECT_EQ(ico_of_pipe("cat long.png"),
            (Outcome{"out.ico: 1 images, " + std::to_string(22 + png.size()) + " bytes\n", "", 0}));
  EXPECT_EQ(read(elsewhere() / "out.ico"), icon_of(png, 16));
}

#else
// A named pipe that carries a PNG to its end serves as a file does.
TEST_F(Ico, ReadsAPngFromAPipe) {
  const std::string png = make_png(16) + std::string(200000, 'x');
  const std::string name = "\\\\.\\pipe\\ordel-ico-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  std::thread writer([pipe, &png] {
    if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
      DWORD written = 0;
      for (std::size_t at = 0; at < png.size(); at += written) {
        if (!::WriteFile(pipe, png.data() + at, static_cast<DWORD>(png.size() - at), &written,
                         nullptr)) {
          break;
        }
      }
      ::FlushFileBuffers(pipe);
    }
    ::CloseHandle(pipe);
  });
  const Outcome outcome = ordel({"ico", "out.ico", name});
  // Should ordel never have opened the pipe, the writer still ends.
  const HANDLE reader =
      ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (reader != INVALID_HANDLE_VALUE) {
    ::CloseHandle(reader);
  }
  writer.join();
  ASSERT_EQ(outcome,
            (Outcome{"out.ico: 1 images, " + std::to_string(22 + png.size()) + " bytes\n", "", 0}));
  EXPECT_EQ(read(elsewhere() / "out.ico"), icon_of(png, 16));
}
#endif

#ifndef _WIN32
// The link stays a link; the file it leads to, through a chain of relative
// links, gets the icon, beside itself, with its own mode and owner.
TEST_F(Ico, ReplacesTheFileALinkLeadsTo) {
  const std::string png = make_png(16);
  put("a.png", png);
  put("real/app.ico", "old icon");
  fs::permissions(elsewhere() / "real/app.ico", fs::perms(0604));
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown((elsewhere() / "real/app.ico").c_str(), 4242, 4343), 0);
  }
  fs::create_directories(elsewhere() / "links");
  fs::create_symlink("../real/app.ico", elsewhere() / "links/hop.ico");
  fs::create_symlink("hop.ico", elsewhere() / "links/app.ico");
  fs::create_symlink("../real/new.ico", elsewhere() / "links/new.ico");

  Outcome outcome = ordel({"ico", "links/app.ico", "a.png"});
  EXPECT_EQ(outcome.out,
            "links/app.ico: 1 images, " + std::to_string(22 + png.size()) + " bytes\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(fs::read_symlink(elsewhere() / "links/app.ico"), "hop.ico");
  EXPECT_EQ(fs::read_symlink(elsewhere() / "links/hop.ico"), "../real/app.ico");
  EXPECT_EQ(read(elsewhere() / "real/app.ico"), icon_of(png, 16));
  EXPECT_EQ(fs::status(elsewhere() / "real/app.ico").permissions(), fs::perms(0604));
  struct stat info {};
  ASSERT_EQ(::stat((elsewhere() / "real/app.ico").c_str(), &info), 0);
  if (root_user) {
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
  }

  // A link that leads nowhere yet: the file is made where it leads, with
  // the usual mode of a new file.
  outcome = ordel({"ico", "links/new.ico", "a.png"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::is_symlink(elsewhere() / "links/new.ico"));
  EXPECT_EQ(read(elsewhere() / "real/new.ico"), icon_of(png, 16));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(elsewhere() / "real/new.ico").permissions(), fs::perms(0666 & ~mask));
  EXPECT_EQ(listing(elsewhere() / "real"), (std::vector<std::string>{"app.ico", "new.ico"}));
  EXPECT_EQ(listing(elsewhere() / "links"),
            (std::vector<std::string>{"app.ico", "hop.ico", "new.ico"}));
}

// A write that fails part-way (here a full disk) leaves the old output as it
// was, and no temporary file.
TEST_F(Ico, AFailedWriteLeavesTheOldFile) {
  const fs::path disk = elsewhere() / "disk";
  fs::create_directories(disk);
  const PrivateMount tmpfs = PrivateMount::tmpfs(disk, std::size_t{64} * 1024);
  if (!tmpfs.failure().empty()) {
    GTEST_SKIP() << "no small tmpfs to fill: " << tmpfs.failure();
  }
  const std::string png = make_png(64); // about 16 KiB
  const std::string old_icon(10000, 'o');
  put("disk/in.png", png);
  put("disk/old.ico", old_icon);
  for (const std::string output : {"old.ico", "new.ico"}) {
    const Outcome outcome = ordel({"ico", output, "in.png", "in.png", "in.png"}, disk);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "ordel: write " + output + ": No space left on device (os error 28)\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read(disk / "in.png"), png) << output;
    EXPECT_EQ(read(disk / "old.ico"), old_icon) << output;
    EXPECT_EQ(listing(disk), (std::vector<std::string>{"in.png", "old.ico"})) << output;
  }
}
#endif

#ifndef _WIN32
// Under a limit on its address space: each input is held once, and running
// out of memory is one line, not an abort.
TEST_F(Ico, HoldsEachInputOnceAndEndsCleanlyWithoutMemory) {
#ifdef __APPLE__
  GTEST_SKIP() << "macOS does not enforce a limit on address space (ulimit -v)";
#endif
  if (k_address_sanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  }
  constexpr std::size_t k_mib = std::size_t{1} << 20;
  // The icon builder reads a PNG's header; the rest is taken as it is.
  const std::string png = make_png(16) + std::string(96 * k_mib, 'x');
  put("big.png", png);
  const auto ico_within = [](std::size_t mib) {
    return run("sh",
               {"-c", "ulimit -v " + std::to_string(mib * 1024) + " && exec \"$0\" \"$@\"",
                ORDEL_E2E_PATH, "ico", "big.ico", "big.png"},
               elsewhere());
  };
  EXPECT_EQ(ico_within(64), (Outcome{"", "ordel: out of memory\n", 1}));
  EXPECT_FALSE(fs::exists(elsewhere() / "big.ico"));
  EXPECT_EQ(ico_within(160),
            (Outcome{"big.ico: 1 images, " + std::to_string(22 + png.size()) + " bytes\n", "", 0}));
  EXPECT_EQ(fs::file_size(elsewhere() / "big.ico"), 22 + png.size());
}
#endif

// icoutils' icotool reads the file independently, and writes the same bytes
// when it stores the same PNGs raw.
TEST_F(Ico, AgreesWithIcotool) {
#ifdef _WIN32
  GTEST_SKIP() << "the real tool is a Linux program here";
#endif
  put("icon-16.png", make_png(16, 1));
  put("icon-32.png", make_png(32, 2));
  put("icon-256.png", make_png(256, 3));
  ASSERT_EQ(ordel({"ico", "app.ico", "icon-16.png", "icon-32.png", "icon-256.png"}).status, 0);

  const Outcome listed = run("icotool", {"-l", "app.ico"}, elsewhere());
  EXPECT_EQ(listed.out,
            "--icon --index=1 --width=16 --height=16 --bit-depth=32 --palette-size=0\n"
            "--icon --index=2 --width=32 --height=32 --bit-depth=32 --palette-size=0\n"
            "--icon --index=3 --width=256 --height=256 --bit-depth=32 --palette-size=0\n");
  EXPECT_EQ(listed.status, 0) << listed.err;

  const Outcome created = run(
      "icotool",
      {"-c", "-o", "oracle.ico", "-r", "icon-16.png", "-r", "icon-32.png", "-r", "icon-256.png"},
      elsewhere());
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(read(elsewhere() / "app.ico"), read(elsewhere() / "oracle.ico"));
}

} // namespace
} // namespace ordel::test
