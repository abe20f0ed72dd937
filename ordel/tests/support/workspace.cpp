/*
 * Gives each test case its own directory tree and process environment, then runs programs in it
 * and reads back what they did. SetUp empties the tree, puts copies of the fake tool first on PATH
 * and points them at fake_dir(). A test then writes response files there, starts a program through
 * run() or ordel(), and reads the fakes' log with calls(). The state shared between these steps is
 * the files on disk and the environment, so the helpers can be static, and responses must be
 * written before the run that needs them. TearDown restores PATH but leaves the files.
 */
#include "support/workspace.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/fake_tool.h"

namespace ordel::test {

namespace {

// The directory of the running case, named after it, so that cases run
// side by side and a failed one leaves its files to look at.
fs::path case_dir() {
  // There is no current test outside a running case, for instance in suite-wide set-up; the
  // directory is then called "none".
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + '.' + info->name() : "none";
  // Parameterized tests have slashes in their names, which would nest directories:
  // "All/Suite.Case/0" becomes "All-Suite.Case-0".
  std::replace(name.begin(), name.end(), '/', '-');
  return fs::path(E2E_WORK_DIR) / name;
}

// Keeps empty parts: "a,b," gives "a", "b" and "", and an empty text gives one empty part.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // For the last part `end` is npos, and substr cuts the huge length down to the rest of the
    // text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + 1;
  }
}

} // namespace

std::vector<std::string> listing(const fs::path &dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so sorting is what lets tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Nothing is quoted, so {"a b"} and {"a", "b"} give the same line; compare `args` where that
// matters.
std::string Call::line() const {
  std::string joined;
  for (const std::string &arg : args) {
    joined += joined.empty() ? "" : " ";
    joined += arg;
  }
  return joined;
}

// GoogleTest finds this overload through the argument's namespace. Strings go through
// PrintToString so that line ends and control characters show up as escapes.
void PrintTo(const Outcome &outcome, std::ostream *os) {
  *os << "{out " << ::testing::PrintToString(outcome.out) << ", err "
      << ::testing::PrintToString(outcome.err) << ", ";
  if (outcome.status) {
    *os << "status " << *outcome.status;
  } else if (outcome.signal) {
    *os << "signal " << *outcome.signal;
  } else {
    *os << "no status";
  }
  *os << "}";
}

void PrintTo(const Call &call, std::ostream *os) {
  *os << "{" << call.program << " in " << call.working_dir << ": "
      << ::testing::PrintToString(call.args) << "}";
}

// The old value is read in the initializer list, before the body overwrites it. m_name must stay
// declared ahead of m_old, which is read through it.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string> &value)
    : m_name(std::move(name)), m_old(get_env(m_name)) {
  set_env(m_name, value);
}

// A variable that was unset before is unset again, not left empty.
ScopedEnv::~ScopedEnv() {
  set_env(m_name, m_old);
}

void WorkspaceTest::SetUp() {
  // Removing first matters because an earlier run of the same case leaves its files behind.
  for (const fs::path &dir : {root(), tools(), fake_dir(), elsewhere()}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  fs::create_directories(root() / "ordel");
  install_fake("cargo");
  install_fake("git");
  // Saved before the change below, so that TearDown can put back the original or unset PATH.
  m_path = get_env("PATH");
  // The former PATH stays behind tools(), so programs without a fake are still found.
  set_env("PATH", tools().string() + k_path_list_separator + m_path.value_or(""));
  set_env("FAKE_TOOL_DIR", fake_dir().string());
  set_env("ORDEL_E2E_PACKAGE_DIR", (root() / "ordel").string());
  // Keeps a CARGO value inherited from the caller away from the programs that the case starts.
  set_env("CARGO", std::nullopt);
}

void WorkspaceTest::TearDown() {
  set_env("PATH", m_path);
  set_env("FAKE_TOOL_DIR", std::nullopt);
  set_env("ORDEL_E2E_PACKAGE_DIR", std::nullopt);
  // Leave nothing that a later test could trip over (a read-only file, say).
  std::error_code ignored;
  // The overload with an error code does not throw, so a root that the test removed does no harm
  // here.
  fs::permissions(root(), fs::perms::owner_all, fs::perm_options::add, ignored);
}

fs::path WorkspaceTest::root() {
  return case_dir() / "workspace";
}

fs::path WorkspaceTest::elsewhere() {
  return case_dir() / "elsewhere";
}

fs::path WorkspaceTest::tools() {
  return case_dir() / "tools";
}

fs::path WorkspaceTest::fake_dir() {
  return case_dir() / "fake";
}

// Replaces an existing file. Binary mode keeps "\n" as it is on every platform.
void WorkspaceTest::write(const fs::path &relative, const std::string &content) {
  const fs::path path = root() / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Takes the path as given, not relative to root(). A missing file reads as empty, which calls()
// relies on before any fake has run.
std::string WorkspaceTest::read(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path WorkspaceTest::tool(const std::string &name) {
  return tools() / (name + k_exe_suffix);
}

fs::path WorkspaceTest::install_fake(const std::string &name) {
  fs::path target = tool(name);
  fs::copy_file(FAKE_TOOL_PATH, target, fs::copy_options::overwrite_existing);
  return target;
}

// Old files go first, so that a response file which is not rewritten here cannot linger from an
// earlier setting.
void WorkspaceTest::respond(const std::string &key, const std::string &out, const std::string &err,
                            const std::string &exit) {
  clear_responses(key);
  respond_file(key + ".out", out);
  respond_file(key + ".err", err);
  respond_file(key + ".exit", exit);
}

void WorkspaceTest::respond_root_metadata(const std::string &program) {
  std::string root_json;
  // Backslashes and quotes must be escaped to keep the JSON valid: C:\w is written as C:\\w.
  for (const char c : root().string()) {
    if (c == '\\' || c == '"') {
      root_json += '\\';
    }
    root_json += c;
  }
  respond(program + "-metadata", "{\"packages\":[],\"workspace_root\":\"" + root_json + "\"}\n");
}

void WorkspaceTest::respond_file(const std::string &file, const std::string &content) {
  std::ofstream(fake_dir() / file, std::ios::binary) << content;
}

// Removing a file that is not there is no error, so a key without responses may be cleared.
void WorkspaceTest::clear_responses(const std::string &key) {
  for (const char *suffix : k_response_suffixes) {
    fs::remove(fake_dir() / (key + suffix));
  }
}

// The log lies in this directory too, so calls() starts again from nothing. The directory is made
// anew because respond_file does not create it.
void WorkspaceTest::reset_fakes() {
  fs::remove_all(fake_dir());
  fs::create_directories(fake_dir());
}

// Each line of the log is one call: program, working directory, then the arguments, separated by
// the byte 0x1F so that arguments with blanks stay whole. A line needs at least the first two
// fields.
std::vector<Call> WorkspaceTest::calls() {
  std::vector<Call> result;
  const std::string log = read(fake_dir() / "calls.log");
  for (const std::string &line : split(log, '\n')) {
    // The final line end yields an empty last part, as does an empty log; neither is a call.
    if (line.empty()) {
      continue;
    }
    std::vector<std::string> fields = split(line, '\x1f');
    Call call{fields[0], fields[1], {fields.begin() + 2, fields.end()}};
    result.push_back(std::move(call));
  }
  return result;
}

Outcome WorkspaceTest::ordel(const std::vector<std::string> &args, const fs::path &cwd) {
  return run(ORDEL_E2E_PATH, args, cwd);
}

Outcome WorkspaceTest::run(const fs::path &program, const std::vector<std::string> &args,
                           const fs::path &cwd) {
  return launch({.program = program, .args = args, .cwd = cwd.empty() ? elsewhere() : cwd});
}

// The variables go into a std::list because ScopedEnv can be neither copied nor moved, and a list
// builds its elements in place. Their destructors restore the environment.
IsolatedGit::IsolatedGit() {
  fs::remove(WorkspaceTest::tools() / "git");
  const fs::path fake_dir = WorkspaceTest::fake_dir();
  m_env.emplace_back("GIT_CONFIG_NOSYSTEM", "1");
  m_env.emplace_back("GIT_CONFIG_GLOBAL", (fake_dir / "gitconfig").string());
  m_env.emplace_back("XDG_CONFIG_HOME", fake_dir.string());
  // Never find the repository that the build directory may lie in.
  m_env.emplace_back("GIT_CEILING_DIRECTORIES", WorkspaceTest::root().parent_path().string());
  for (const char *role : {"AUTHOR", "COMMITTER"}) {
    m_env.emplace_back(std::string("GIT_") + role + "_NAME", "Test");
    m_env.emplace_back(std::string("GIT_") + role + "_EMAIL", "test@example.com");
  }
}

void IsolatedGit::run(const std::vector<std::string> &args) {
  // The bare name is looked up on PATH, where the fake no longer comes first once the constructor
  // has removed it.
  const Outcome git = WorkspaceTest::run("git", args, WorkspaceTest::root());
  // A failed ASSERT returns from this function only; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(git.status, 0) << "git " << Call{"git", "", args}.line() << ": " << git.err;
}

void use_crate_registry(const fs::path &home) {
  const std::string registry = CRATE_REGISTRY_DIR;
  fs::create_directories(home);
  // Opened in either case, so without a registry an older config is replaced by an empty one.
  std::ofstream config(home / "config.toml", std::ios::binary);
  if (!registry.empty()) {
    config << "[source.crates-io]\nreplace-with = \"registry-here\"\n\n"
           << "[source.registry-here]\ndirectory = \"" << registry << "\"\n";
  }
}

// The hash of the root gives each case a directory name of its own in the shared /dev/shm.
fs::path other_file_system() {
  const fs::path other =
      fs::path("/dev/shm") /
      ("ordel-e2e-" + std::to_string(std::hash<std::string>{}(WorkspaceTest::root().string())));
  std::error_code error;
  fs::remove_all(other, error);
  fs::create_directories(other, error);
  std::ofstream(other / "probe") << "probe";
  // A rename cannot cross file systems, so this failing with cross_device_link is the proof
  // wanted. Success means the same file system, and any other error means the directory is not
  // usable.
  fs::rename(other / "probe", WorkspaceTest::root() / "probe", error);
  fs::remove(other / "probe");
  fs::remove(WorkspaceTest::root() / "probe");
  return error == std::errc::cross_device_link ? other : fs::path();
}

bool on_path(const std::string &name) {
  const std::string path = get_env("PATH").value_or("");
  // Empty entries are skipped: for ":/bin" the first round has start and end at 0, the second
  // looks in /bin, and start then passes the size and ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(k_path_list_separator, start);
    end = end == std::string::npos ? path.size() : end;
    if (end > start &&
        fs::exists(fs::path(path.substr(start, end - start)) / (name + k_exe_suffix))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

} // namespace ordel::test
