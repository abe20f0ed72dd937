// What the code that both platforms share (process.cpp) asks of the
// platform's half of a CapturingChild. Private to sys/.
#pragma once

#include <string>
#include <string_view>

#include "sys/process.h"

namespace ordel::sys {

// Reads both output pipes to their end while the child runs, standard
// output into `sink` and standard error into `err`.
SysResult<> drain_pipes(ChildParts &parts, OutputSink sink, std::string &err);

// Closes our ends of the pipes, which lets a child blocked on a full one
// finish.
void close_pipes(ChildParts &parts);

// Waits for the child to end; called once.
SysResult<ExitStatus> wait_for_child(ChildParts &parts);

// Appends to run_captured()'s standard output, which may grow to tens of
// megabytes.
void append_captured(std::string &output, std::string_view bytes);

} // namespace ordel::sys
