// The message of a captured tool run that failed.
#pragma once

#include <string>
#include <string_view>

#include "sys/process.h"

namespace ordel {

// "{program} {arguments joined by blanks} failed", followed by ": " and the
// run's standard error (decoded as UTF-8 with replacement, trailing
// White_Space removed) when that leaves any text.
std::string failed_run_message(const sys::Command &command, std::string_view err);

} // namespace ordel
