// The one rule by which a child's end becomes a message, whoever started
// the child.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sys/sys_error.h"
#include "task_error.h"

namespace ordel {

// A child that could not be started or waited for: the error's text, after
// `context` (such as "cargo update: ") when one is given.
TaskError start_failed(const sys::SysError &error, std::string_view context = {});

// A child that did not exit with 0: "{name} {args joined by blanks} failed",
// then ": " and its standard error (decoded as UTF-8 with replacement,
// trailing White_Space removed) when that was captured and leaves any text.
// `name` is how messages call the program: "cargo" whatever CARGO names.
TaskError exit_failed(std::string_view name, std::span<const std::string> args,
                      std::string_view err = {});

} // namespace ordel
