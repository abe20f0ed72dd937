// How a child's end becomes a message.
#include "child_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ordel {
namespace {

// The expected texts join the arguments with single spaces and add no quotes, so the empty
// argument shows as two spaces between `b` and `c`.
TEST(ChildFailure, AChildsEndBecomesOneMessage) {
  const std::vector<std::string> args{"clippy", "--", "-D", "a b", "", "c"};
  struct Case {
    std::string err;
    std::string message;
  };
  // Whitespace is cut from the end of the error text only: `  two\nlines \n` keeps its leading
  // blanks and its inner newline. When nothing is left, the colon goes too. The lone byte FF is no
  // UTF-8 and becomes U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases = {
      {"", "cargo clippy -- -D a b  c failed"},
      {" \r\n\t", "cargo clippy -- -D a b  c failed"},
      {"error: no\r\n\n", "cargo clippy -- -D a b  c failed: error: no"},
      {"  two\nlines \n", "cargo clippy -- -D a b  c failed:   two\nlines"},
      {"bad \xFF\n", "cargo clippy -- -D a b  c failed: bad \xEF\xBF\xBD"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(exit_failed("cargo", args, c.err).message, c.message) << c.err;
  }
  EXPECT_EQ(exit_failed("git", {}).message, "git failed");
  EXPECT_EQ(start_failed(sys::SysError{"program not found"}).message, "program not found");
  EXPECT_EQ(start_failed(sys::SysError{"program not found"}, "cargo update: ").message,
            "cargo update: program not found");
}

} // namespace
} // namespace ordel
