// What the file code that both platforms share (file.cpp) asks of the
// platform's half. Private to sys/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ordel::sys {

// 64 random bits from the system; none when it cannot give them.
std::optional<std::uint64_t> system_random_bits();

// The count of the finest clock the platform has, from any start.
std::uint64_t clock_ticks();

// This process's id.
std::uint64_t process_id();

// Makes room in `bytes`, read from the start of a file of `size` bytes (0
// when unknown), for the rest of the file as far as `more` bytes of it are
// wanted: room taken once the first bytes show that the reading goes on,
// so that a file refused by its first bytes costs no more.
void reserve_for_the_rest(std::string &bytes, std::uint64_t size, std::uint64_t more);

} // namespace ordel::sys
