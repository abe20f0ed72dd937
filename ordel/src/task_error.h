// The one error of ordel and the result type that carries it.
#pragma once

#include <string>

#include "util/result.h"

namespace ordel {

// A message, possibly of several lines, that the dispatcher prints as
// "ordel: {message}".
struct TaskError {
  std::string message;
};

template <typename T = void> using TaskResult = Result<T, TaskError>;

} // namespace ordel
