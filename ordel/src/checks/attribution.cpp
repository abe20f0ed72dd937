#include "checks/attribution.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "checks/listed_path.h"

namespace ordel {

namespace {

// The length of the longest extension: a longer one is never an asset.
constexpr std::size_t k_longest_key = [] {
  std::size_t longest = 0;
  for (const std::string_view extension : ASSET_EXTENSIONS) {
    longest = std::max(longest, extension.size());
  }
  return longest;
}();
static_assert(k_longest_key < sizeof(std::uint64_t),
              "extension_key() packs an extension and its length into 64 bits: "
              "an extension of 8 bytes or more needs a wider key type");

// An extension of at most k_longest_key bytes as a number, ASCII letters
// lower-cased and its length above them, so that matching compares integers.
constexpr std::uint64_t extension_key(std::string_view extension) {
  std::uint64_t key = extension.size();
  for (const char c : extension) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    key = key << 8 | static_cast<unsigned char>(lower);
  }
  return key;
}

// Room for about three slots a key, so that a multiplier that gives every
// key a slot of its own is soon found.
constexpr std::size_t k_table_bits = [] {
  std::size_t bits = 1;
  while ((std::size_t{1} << bits) < 3 * ASSET_EXTENSIONS.size()) {
    ++bits;
  }
  return bits;
}();
// No extension's key: its top byte would say a length of 255.
constexpr std::uint64_t k_no_key = ~std::uint64_t{0};

constexpr std::size_t slot_of(std::uint64_t key, std::uint64_t multiplier) {
  return static_cast<std::size_t>((key * multiplier) >> (64 - k_table_bits));
}

// The keys of ASSET_EXTENSIONS in a table where each has a slot of its own,
// so that matching an extension is one multiplication and one comparison.
struct AssetTable {
  std::uint64_t multiplier = 0;
  std::array<std::uint64_t, 1 << k_table_bits> keys{};
};

constexpr AssetTable k_asset_table = [] {
  // Odd multipliers from a Weyl sequence, until one separates the keys.
  for (std::uint64_t multiplier = 0x9E3779B97F4A7C15;; multiplier += 0x9E3779B97F4A7C16) {
    AssetTable table{multiplier, {}};
    table.keys.fill(k_no_key);
    bool distinct = true;
    for (const std::string_view extension : ASSET_EXTENSIONS) {
      const std::uint64_t key = extension_key(extension);
      std::uint64_t &slot = table.keys[slot_of(key, multiplier)];
      distinct = distinct && slot == k_no_key;
      slot = key;
    }
    if (distinct) {
      return table;
    }
  }
}();

// For an extension of at most k_longest_key bytes.
bool is_asset_extension(std::string_view extension) {
  const std::uint64_t key = extension_key(extension);
  return k_asset_table.keys[slot_of(key, k_asset_table.multiplier)] == key;
}

// `end` moved back over trailing "/" and "." components.
std::size_t content_end(std::string_view path, std::size_t end) {
  for (;;) {
    while (end > 0 && path[end - 1] == '/') {
      --end;
    }
    if (end > 0 && path[end - 1] == '.' && (end == 1 || path[end - 2] == '/')) {
      --end;
      continue;
    }
    return end;
  }
}

// Where the component that ends at `end` begins.
std::size_t component_begin(std::string_view path, std::size_t end) {
  const std::size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The end of the path's nearest directory, 0 when it has none (it lies in
// the root). The byte there is always a "/", so "{dir}/" is a view into the
// path.
std::size_t nearest_directory_end(std::string_view path) {
  return content_end(path, component_begin(path, content_end(path, path.size())));
}

// Whether "`{dir}/`" occurs for the directory that ends at `end` or one
// further out, by `contains_quoted(entry)`, which tells whether "`{entry}`"
// occurs in the text.
template <typename ContainsQuoted>
bool directory_credited(std::string_view path, std::size_t end,
                        const ContainsQuoted &contains_quoted) {
  for (; end > 0; end = content_end(path, component_begin(path, end))) {
    if (contains_quoted(path.substr(0, end + 1))) {
      return true;
    }
  }
  return false;
}

template <typename ContainsQuoted>
bool credited(std::string_view path, const ContainsQuoted &contains_quoted) {
  return contains_quoted(path) ||
         directory_credited(path, nearest_directory_end(path), contains_quoted);
}

bool text_contains_quoted(std::string_view text, std::string_view entry) {
  std::string quoted;
  quoted.reserve(entry.size() + 2);
  quoted += '`';
  quoted += entry;
  quoted += '`';
  return text.find(quoted) != std::string_view::npos;
}

} // namespace

// An extension is at most k_longest_key bytes long, so its "." is looked
// for among the last bytes of the name only: most listed lines are passed
// over after a few bytes.
bool is_asset(std::string_view path) {
  const std::size_t end = content_end(path, path.size());
  const std::size_t stop = end > k_longest_key + 1 ? end - k_longest_key - 1 : 0;
  for (std::size_t dot = end; dot-- > stop;) {
    if (path[dot] == '/') {
      return false; // a name without a "."
    }
    if (path[dot] == '.') {
      // A "." that begins the name starts no extension.
      if (dot == 0 || path[dot - 1] == '/') {
        return false;
      }
      return is_asset_extension(path.substr(dot + 1, end - dot - 1));
    }
  }
  return false; // no "." in the name, or one too far back for an asset's
}

AttributionIndex::AttributionIndex(std::string_view text)
    : m_text(text),
      m_segments(static_cast<std::size_t>(std::count(text.begin(), text.end(), '`'))) {
  std::size_t open = text.find('`');
  while (open != std::string_view::npos) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) {
      break;
    }
    m_segments.insert(text.substr(open + 1, close - open - 1));
    open = close;
  }
}

bool AttributionIndex::contains_quoted(std::string_view entry) const {
  if (entry.find('`') != std::string_view::npos) {
    return text_contains_quoted(m_text, entry);
  }
  return m_segments.contains(entry);
}

bool has_attribution(std::string_view path, const AttributionIndex &index) {
  return credited(path, [&](std::string_view entry) { return index.contains_quoted(entry); });
}

ListingJudge::ListingJudge(std::string_view attribution) : m_index(attribution) {}

void ListingJudge::feed(std::string_view chunk) {
  m_lines.feed(chunk, [this](std::string_view line) { judge(line); });
}

std::vector<std::string> ListingJudge::finish() {
  m_lines.finish([this](std::string_view line) { judge(line); });
  return std::move(m_missing);
}

// A line that git did not quote is its own path but for U+FFFD
// replacements, which change no extension, so most lines are passed over
// before they are decoded.
void ListingJudge::judge(std::string_view line) {
  if (!line.starts_with('"') && !is_asset(line)) {
    return;
  }
  const std::string_view path = listed_path(line, m_storage);
  if (is_asset(path) && !attributed(path)) {
    m_missing.push_back(shown_path(line, path));
  }
}

bool ListingJudge::attributed(std::string_view path) {
  const auto contains_quoted = [&](std::string_view entry) {
    return m_index.contains_quoted(entry);
  };
  if (contains_quoted(path)) {
    return true;
  }
  // Listings run directory by directory, so the answer for the last
  // directory walked mostly serves the next path too. A copy: the path may
  // lie in a chunk or in storage that the next line replaces.
  const std::size_t end = nearest_directory_end(path);
  const std::string_view directory = path.substr(0, end);
  if (end == 0 || directory != m_last_directory) {
    m_last_directory.assign(directory);
    m_last_directory_credited = directory_credited(path, end, contains_quoted);
  }
  return m_last_directory_credited;
}

std::vector<std::string> unattributed_assets(std::string_view listing,
                                             std::string_view attribution) {
  ListingJudge judge(attribution);
  judge.feed(listing);
  return judge.finish();
}

} // namespace ordel
