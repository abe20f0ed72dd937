/*
 * An open-addressing hash set with linear probing: a byte array of tags, zero meaning empty,
 * screens probes before the parallel slots are compared. Lookup and insertion share one probe,
 * which ends because at least half the tags stay zero.
 */
#include "util/string_set.h"

#include <algorithm>
#include <bit>

namespace ordel {

namespace {

// The high bit keeps a used tag from being zero; the top seven hash bits are ones the starting
// index hardly uses.
std::uint8_t tag_of(std::size_t hash) {
  return static_cast<std::uint8_t>(0x80 | (hash >> (8 * sizeof(std::size_t) - 7)));
}

std::size_t hash_of(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

} // namespace

// A power of two lets a mask wrap indexes: 9 expected gives 18, rounded to 32.
StringViewSet::StringViewSet(std::size_t expected)
    : m_tags(std::bit_ceil(std::max<std::size_t>(16, expected * 2))), m_slots(m_tags.size()) {}

std::size_t StringViewSet::find(std::string_view text, std::size_t hash) const {
  const std::size_t mask = m_tags.size() - 1;
  const std::uint8_t tag = tag_of(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (m_tags[i] == 0 ||
        (m_tags[i] == tag && m_slots[i].hash == hash && m_slots[i].text == text)) {
      return i;
    }
  }
}

void StringViewSet::insert(std::string_view text) {
  // With 16 tags, the ninth insertion grows first, even for a duplicate.
  if ((m_count + 1) * 2 > m_tags.size()) {
    grow();
  }
  const std::size_t hash = hash_of(text);
  const std::size_t i = find(text, hash);
  if (m_tags[i] == 0) {
    m_tags[i] = tag_of(hash);
    m_slots[i] = Slot{hash, text};
    ++m_count;
  }
}

bool StringViewSet::contains(std::string_view text) const {
  return m_tags[find(text, hash_of(text))] != 0;
}

void StringViewSet::grow() {
  std::vector<Slot> old_slots(m_slots.size() * 2);
  std::vector<std::uint8_t> old_tags(m_tags.size() * 2);
  old_slots.swap(m_slots);
  old_tags.swap(m_tags);
  for (std::size_t i = 0; i < old_tags.size(); ++i) {
    if (old_tags[i] != 0) {
      // Positions depend on the mask, so each entry is probed afresh.
      const std::size_t j = find(old_slots[i].text, old_slots[i].hash);
      m_tags[j] = old_tags[i];
      m_slots[j] = old_slots[i];
    }
  }
}

} // namespace ordel
