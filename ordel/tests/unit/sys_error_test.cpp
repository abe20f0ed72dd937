/*
 * Checks that os_error gives the system's description first and the numeric code in parentheses
 * after it.
 */
#include "sys/sys_error.h"

#include <gtest/gtest.h>

namespace ordel::sys {
namespace {

TEST(SysError, SystemDescriptionThenCode) {
  const std::string text = os_error(2).text;
#ifdef _WIN32
  // The system's own wording, on one line.
  const std::string suffix = " (os error 2)";
  // Stops on a shorter text, for which the unsigned subtraction below would wrap.
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
#else
  EXPECT_EQ(text, "No such file or directory (os error 2)");
#endif
}

} // namespace
} // namespace ordel::sys
