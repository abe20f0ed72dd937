// The asset check with the literal attribution rule: every path and every
// one of its directories is searched for in the whole ATTRIBUTION.md text.
// Usage: literal_assets ROOT. Runs git in ROOT and prints what
// `ordel assets` prints, so the two can be timed on the same data.
#include <string>
#include <string_view>
#include <vector>

#include "sys/console.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/process.h"
#include "util/utf8.h"

namespace {

constexpr std::string_view k_git_args = "ls-files --cached --others --exclude-standard";

bool is_asset(std::string_view path) {
  static constexpr std::string_view k_extensions[] = {
      "png",   "jpg", "jpeg", "svg",  "ico",  "icns", "ttf", "otf", "ttc", "woff",
      "woff2", "wav", "aif",  "aiff", "flac", "mp3",  "ogg", "gif", "webp"};
  std::string_view name;
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    if (!name.empty() && name != ".") {
      break;
    }
    name = {};
  }
  const std::size_t dot = name.rfind('.');
  if (name.empty() || name == ".." || dot == std::string_view::npos || dot == 0) {
    return false;
  }
  std::string extension(name.substr(dot + 1));
  for (char &c : extension) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (const std::string_view known : k_extensions) {
    if (extension == known) {
      return true;
    }
  }
  return false;
}

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

bool has_attribution_literally(std::string_view path, std::string_view text) {
  if (contains(text, "`" + std::string(path) + "`")) {
    return true;
  }
  std::string_view dir = path;
  for (std::size_t slash = dir.rfind('/'); slash != std::string_view::npos;
       slash = dir.rfind('/')) {
    dir = dir.substr(0, slash);
    if (!dir.empty() && contains(text, "`" + std::string(dir) + "/`")) {
      return true;
    }
  }
  return false;
}

int fail(const std::string &message) {
  ordel::sys::print(ordel::sys::Stream::err, "ordel: " + message + "\n");
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  using namespace ordel;
  sys::prepare_standard_streams();
  const std::string root = argc > 1 ? argv[1] : ".";
  auto git =
      sys::run_captured({"git", {"ls-files", "--cached", "--others", "--exclude-standard"}, root});
  if (!git) {
    return fail(git.error().text);
  }
  if (!git->status.success()) {
    std::string_view err = git->err;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r' || err.back() == ' ')) {
      err.remove_suffix(1);
    }
    return fail("git " + std::string(k_git_args) + " failed" +
                (err.empty() ? "" : ": " + std::string(err)));
  }
  const std::string listing = to_utf8_lossy(git->out);
  auto text = sys::read_text_file(sys::join_path(root, "ATTRIBUTION.md"));
  if (!text) {
    return fail("ATTRIBUTION.md: " + text.error().text);
  }
  std::string report;
  std::string_view rest = listing;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (is_asset(line) && !has_attribution_literally(line, *text)) {
      report += "\n  ";
      report += line;
    }
  }
  if (!report.empty()) {
    return fail("assets without an ATTRIBUTION.md row:" + report);
  }
  sys::print(sys::Stream::out, "assets: ok\n");
  return 0;
}
