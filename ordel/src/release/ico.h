// The icon file builder: `ordel ico <out.ico> <in.png>...`.
#pragma once

#include <span>
#include <string>

#include "task_error.h"

namespace ordel {

// Packs the PNG inputs into one icon file and prints a summary line.
TaskResult<> ico(std::span<const std::string> args);

} // namespace ordel
