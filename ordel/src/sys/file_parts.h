// What the file code that both platforms share (file.cpp) asks of the
// platform's half. Private to sys/.
#pragma once

#include <cstdint>
#include <optional>

namespace ordel::sys {

// 64 random bits from the system; none when it cannot give them.
std::optional<std::uint64_t> system_random_bits();

// The count of the finest clock the platform has, from any start.
std::uint64_t clock_ticks();

// This process's id.
std::uint64_t process_id();

} // namespace ordel::sys
