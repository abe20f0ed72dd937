// The descriptions of common file failures as this platform words them.
#pragma once

#include <string>

#include "sys/sys_error.h"

namespace ordel::test {

#ifdef _WIN32
inline const std::string k_not_found = sys::os_error(2).text;      // file not found
inline const std::string k_path_not_found = sys::os_error(3).text; // path not found
inline const std::string k_is_directory = sys::os_error(5).text;   // access denied
inline const std::string k_exists = sys::os_error(183).text;       // already exists
#else
inline const std::string k_not_found = "No such file or directory (os error 2)";
inline const std::string k_path_not_found = k_not_found;
inline const std::string k_is_directory = "Is a directory (os error 21)";
inline const std::string k_exists = "File exists (os error 17)";
#endif

} // namespace ordel::test
