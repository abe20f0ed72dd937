// A set of string views with lookups that cost one hash and mostly one
// access to a compact array: open addressing with linear probing, where a
// byte per slot (empty, or 7 bits of the hash) settles most probes without
// touching the slot itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ordel {

class StringViewSet {
public:
  // Room for `expected` members before the table grows.
  explicit StringViewSet(std::size_t expected = 0);

  // Adds a view of `text`, which must outlive the set.
  void insert(std::string_view text);
  bool contains(std::string_view text) const;

private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view text;
  };

  // The slot that holds `text`, or the empty one where it would go.
  std::size_t find(std::string_view text, std::size_t hash) const;
  void grow();

  // 0 for an empty slot, else 0x80 | the top 7 bits of the member's hash.
  std::vector<std::uint8_t> m_tags;
  std::vector<Slot> m_slots;
  std::size_t m_count = 0;
};

} // namespace ordel
