//! Every decision of the task runner's build, as pure functions: which
//! compiler with which arguments, how the sources are grouped, what a key
//! holds, which kept objects and programs still fit the sources, and what
//! to say when something is missing. The tests below cover the hosts the
//! velmora developers use and the histories of a checkout's builds.

use std::collections::hash_map::DefaultHasher;
use std::collections::{BTreeMap, BTreeSet};
use std::fmt::Write;
use std::hash::Hasher;
use std::path::{Component, Path, PathBuf};

/// The operating system that the build runs on.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum System {
    Linux,
    MacOs,
    /// Another Unix, such as FreeBSD.
    Unix,
    Windows,
}

/// The platform that the task runner is built for.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Target {
    /// The build machine itself.
    Native,
    /// Windows x86-64 from Linux with MinGW-w64; the program runs under Wine.
    WineWindows,
}

/// The mingw-w64 compiler of a Windows build made on Linux, and its package.
pub const MINGW_COMPILER: &str = "x86_64-w64-mingw32-g++-posix";
const MINGW_PACKAGE: &str = "g++-mingw-w64-x86-64-posix";

/// What the build depends on, as found on the machine.
pub struct Host<'a> {
    pub system: System,
    pub target: Target,
    /// Whether the machine is a Debian one, whose package names the messages give.
    pub debian: bool,
    /// The value of CXX, when set.
    pub cxx: Option<&'a str>,
    /// The file that a program name stands for (looked up on PATH), if any.
    pub locate: &'a dyn Fn(&str) -> Option<String>,
    /// Visual Studio's compiler for the target, where one is installed.
    pub visual_studio: Option<Found>,
}

/// A compiler found outside PATH, and the environment it runs in (the
/// directories of its headers, libraries and tools).
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Found {
    pub compiler: String,
    pub env: Vec<(String, String)>,
}

impl Host<'_> {
    pub fn windows(&self) -> bool {
        self.system == System::Windows || self.target == Target::WineWindows
    }

    pub fn exe_suffix(&self) -> &'static str {
        if self.windows() {
            ".exe"
        } else {
            ""
        }
    }
}

/// How the task runner is compiled.
#[derive(Debug, PartialEq, Eq)]
pub enum Route {
    /// A driver in the manner of g++ and clang++: one run per group of
    /// sources, in parallel, each writing the list of files it read, then
    /// one to link.
    Gnu {
        /// The compiler's file, as found.
        compiler: String,
        /// Arguments that CXX gave after the compiler's name.
        extra: Vec<String>,
    },
    /// MSVC's cl.exe or clang-cl: one run compiles every group and links.
    Msvc {
        compiler: String,
        extra: Vec<String>,
        /// The environment it needs, when found outside PATH.
        env: Vec<(String, String)>,
    },
}

impl Route {
    /// The compiler, as found, and the arguments that CXX gave it.
    pub fn compiler(&self) -> (&str, &[String]) {
        match self {
            Route::Gnu { compiler, extra }
            | Route::Msvc {
                compiler, extra, ..
            } => (compiler, extra),
        }
    }
}

/// The route for `host`, or the one line that says what to install.
pub fn route(host: &Host) -> Result<Route, String> {
    let found = |name: &str| (host.locate)(name);
    if host.target == Target::WineWindows {
        let compiler = found(MINGW_COMPILER).ok_or_else(|| {
            missing(
                host,
                &format!("no C++20 compiler, {} is missing", MINGW_COMPILER),
                MINGW_PACKAGE,
            )
        })?;
        if found("winepath").is_none() {
            return Err(missing(host, "winepath is missing", "wine"));
        }
        return Ok(Route::Gnu {
            compiler,
            extra: Vec::new(),
        });
    }
    if let Some(cxx) = host.cxx {
        let mut words = command_words(cxx).into_iter();
        if let Some(name) = words.next() {
            let extra: Vec<String> = words.collect();
            let compiler = found(&name).ok_or_else(|| {
                missing(
                    host,
                    &format!("no C++20 compiler, {} (CXX) is missing", name),
                    "g++",
                )
            })?;
            if host.system == System::Windows && is_msvc_like(&name) {
                return Ok(Route::Msvc {
                    compiler,
                    extra,
                    env: Vec::new(),
                });
            }
            return Ok(Route::Gnu { compiler, extra });
        }
    }
    if host.system == System::Windows {
        // Visual Studio's compiler for the target's architecture, found
        // where it is installed (a Developer Command Prompt of another
        // architecture notwithstanding), else one on PATH.
        if let Some(found) = &host.visual_studio {
            return Ok(Route::Msvc {
                compiler: found.compiler.clone(),
                extra: Vec::new(),
                env: found.env.clone(),
            });
        }
        for name in ["cl", "clang-cl"] {
            if let Some(compiler) = found(name) {
                return Ok(Route::Msvc {
                    compiler,
                    extra: Vec::new(),
                    env: Vec::new(),
                });
            }
        }
    }
    match ["c++", "g++", "clang++"]
        .iter()
        .find_map(|name| found(name))
    {
        Some(compiler) => Ok(Route::Gnu {
            compiler,
            extra: Vec::new(),
        }),
        None if host.system == System::Windows => Err(format!(
            "no C++20 compiler: Visual Studio's C++ build tools, cl, clang-cl, c++, g++ and clang++ are missing ({})",
            WINDOWS_INSTALL
        )),
        None => Err(missing(host, "no C++20 compiler, c++ is missing", "g++")),
    }
}

/// The words of a command such as CXX: blanks separate them, and double
/// quotes keep blanks inside one (`"C:\Program Files\LLVM\bin\clang++.exe" -m64`).
pub fn command_words(command: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word: Option<String> = None;
    let mut quoted = false;
    for c in command.chars() {
        match c {
            '"' => {
                quoted = !quoted;
                word.get_or_insert_with(String::new);
            }
            c if c.is_whitespace() && !quoted => words.extend(word.take()),
            c => word.get_or_insert_with(String::new).push(c),
        }
    }
    words.extend(word);
    words
}

/// Whether `compiler` takes MSVC's options: cl itself or clang-cl.
fn is_msvc_like(compiler: &str) -> bool {
    let name = compiler.rsplit(['/', '\\']).next().unwrap_or(compiler);
    let name = name.to_ascii_lowercase();
    let name = name.strip_suffix(".exe").unwrap_or(&name);
    name == "cl" || name == "clang-cl"
}

const WINDOWS_INSTALL: &str = "install Visual Studio's C++ build tools, or MinGW-w64's g++";

/// `problem`, with how to get what is missing on this host.
fn missing(host: &Host, problem: &str, debian_package: &str) -> String {
    let how = match host.system {
        _ if host.debian => format!("Debian package: {}", debian_package),
        System::MacOs => "install Xcode's command-line tools: xcode-select --install".to_owned(),
        System::Windows => WINDOWS_INSTALL.to_owned(),
        System::Linux | System::Unix => {
            "install g++ or clang++ with the system's package manager".to_owned()
        }
    };
    format!("{} ({})", problem, how)
}

/// The arguments that compile the group `source` into `object` and write
/// the files it read, other than the system's headers, to `deps`.
pub fn gnu_compile_args(
    host: &Host,
    extra: &[String],
    src_dir: &Path,
    source: &Path,
    object: &Path,
    deps: &Path,
) -> Vec<String> {
    let mut args = extra.to_vec();
    args.extend(["-std=c++20", "-O2", "-DNDEBUG"].map(str::to_owned));
    if host.windows() {
        args.extend(windows_defines("-D"));
    }
    args.push(format!("-I{}", src_dir.display()));
    args.extend(["-MMD".to_owned(), "-MF".to_owned(), path_arg(deps)]);
    args.extend(["-c".to_owned(), path_arg(source), "-o".to_owned()]);
    args.push(path_arg(object));
    args
}

/// The arguments that link `objects` into `program`; a static link where the
/// platform has one (a task runner starts often and loading the shared C++
/// runtime took several times a whole run).
pub fn gnu_link_args(
    extra: &[String],
    objects: &[PathBuf],
    program: &Path,
    static_link: bool,
) -> Vec<String> {
    let mut args = extra.to_vec();
    args.extend(objects.iter().map(|object| path_arg(object)));
    args.extend(["-o".to_owned(), path_arg(program)]);
    if static_link {
        args.push("-static".to_owned());
    }
    args
}

/// The static link first where the platform allows one, then, should the
/// static libraries be missing (as on Fedora without libstdc++-static), the
/// shared one.
pub fn link_attempts(host: &Host) -> &'static [bool] {
    match (host.system, host.target) {
        (_, Target::WineWindows) | (System::Linux, _) | (System::Windows, _) => &[true, false],
        (System::MacOs, _) | (System::Unix, _) => &[false],
    }
}

/// The arguments of cl.exe (or clang-cl) that compile `sources`, at most
/// `jobs` at once, and link them into `program`, its objects in `object_dir`.
pub fn msvc_args(
    extra: &[String],
    src_dir: &Path,
    sources: &[PathBuf],
    object_dir: &Path,
    program: &Path,
    jobs: usize,
) -> Vec<String> {
    let mut args = extra.to_vec();
    args.extend(
        [
            "/nologo",
            "/std:c++20",
            "/permissive-",
            "/EHsc",
            "/utf-8",
            "/O2",
            "/DNDEBUG",
        ]
        .map(str::to_owned),
    );
    args.push(format!("/MP{}", jobs.max(1)));
    args.extend(windows_defines("/D"));
    args.push(format!("/I{}", src_dir.display()));
    args.push(format!("/Fo{}\\", object_dir.display()));
    args.push(format!("/Fe{}", program.display()));
    args.extend(sources.iter().map(|source| path_arg(source)));
    args.extend(["/link", "kernel32.lib"].map(str::to_owned));
    args
}

/// windows.h without the min and max macros and the rarely used headers.
fn windows_defines(prefix: &str) -> [String; 2] {
    ["NOMINMAX", "WIN32_LEAN_AND_MEAN"].map(|name| format!("{}{}", prefix, name))
}

fn path_arg(path: &Path) -> String {
    path.display().to_string()
}

/// The one line for a failed compile whose cause is known: a compiler too
/// old for C++20 refuses the option that asks for it.
pub fn diagnose(host: &Host, compiler: &str, output: &str) -> Option<String> {
    let refused = output.lines().any(|line| {
        (line.contains("-std=c++20") || line.contains("/std:c++20"))
            && [
                "unrecognized",
                "unrecognised",
                "invalid value",
                "unknown",
                "ignoring",
            ]
            .iter()
            .any(|word| line.contains(word))
    });
    refused.then(|| {
        missing(
            host,
            &format!("the C++ compiler ({}) does not support C++20", compiler),
            "g++",
        )
    })
}

/// The task runner's sources: every C++ file below src/ by its path there,
/// with `/` between its names.
pub type Snapshot = BTreeMap<String, Vec<u8>>;

/// Whether an entry named `name` below src/ is one of the sources. Editors'
/// files beside them (locks, swap files, backups) are not: they are hidden
/// or end otherwise.
pub fn is_source(name: &str) -> bool {
    !name.starts_with('.') && (name.ends_with(".cpp") || name.ends_with(".h"))
}

/// Whether the source `relative` is compiled for `host`.
pub fn compiles(host: &Host, relative: &str) -> bool {
    if !relative.ends_with(".cpp") {
        return false;
    }
    if relative.ends_with("_posix.cpp") {
        return !host.windows();
    }
    if relative.ends_with("_win32.cpp") {
        return host.windows();
    }
    true
}

/// How many translation units the sources are cut into, on every machine,
/// so that the program is the same whatever the job count; a name that two
/// files share at namespace scope fails everywhere or nowhere.
pub const GROUPS: usize = 4;

/// `sources` (relative path and size, sorted by path) cut into `count` runs
/// of neighbours of about the same size. Neighbours share their headers,
/// and an edit that changes a file's size seldom moves a cut, so the other
/// groups keep their compiled objects.
pub fn groups(sources: &[(String, u64)], count: usize) -> Vec<Vec<String>> {
    let count = count.max(1) as u64;
    let total: u64 = sources.iter().map(|(_, weight)| weight).sum();
    let mut groups: Vec<Vec<String>> = vec![Vec::new(); count as usize];
    let mut before = 0u64;
    for (path, weight) in sources {
        // The group in whose share the middle of the file falls.
        let middle = 2 * before + weight;
        let index = (middle * count / (2 * total.max(1))).min(count - 1);
        groups[index as usize].push(path.clone());
        before += weight;
    }
    groups.retain(|group| !group.is_empty());
    groups
}

/// The text of one group's source file: the package directory that the
/// task runner is built for, then its sources. Only main.cpp reads the
/// package directory.
pub fn group_text(package_dir: &str, sources: &[String]) -> String {
    let mut text = format!("#define ORDEL_PACKAGE_DIR {}\n", c_string(package_dir));
    for source in sources {
        let _ = writeln!(text, "#include \"{}\"", source);
    }
    text
}

/// `text` as a C string literal.
pub fn c_string(text: &str) -> String {
    let mut literal = String::from("\"");
    for c in text.chars() {
        match c {
            '\\' => literal.push_str("\\\\"),
            '"' => literal.push_str("\\\""),
            c if (c as u32) < 0x20 || c == '\u{7F}' => {
                let _ = write!(literal, "\\{:03o}", c as u32);
            }
            c => literal.push(c),
        }
    }
    literal.push('"');
    literal
}

/// A 64-bit hash of `parts`, each ended so that no two lists run together,
/// in hex: the names of programs, objects and checkouts.
pub fn key<'a>(parts: impl IntoIterator<Item = &'a [u8]>) -> String {
    let mut hasher = DefaultHasher::new();
    for part in parts {
        hasher.write_usize(part.len());
        hasher.write(part);
    }
    format!("{:016x}", hasher.finish())
}

/// The key of every source's content, by its path.
pub fn content_keys(snapshot: &Snapshot) -> BTreeMap<String, String> {
    snapshot
        .iter()
        .map(|(path, content)| (path.clone(), key([content.as_slice()])))
        .collect()
}

/// The files that a make-style dependency file (`-MMD`) names after its
/// target, escapes taken out.
pub fn depfile_paths(text: &str) -> Vec<String> {
    let text = text.replace("\\\r\n", " ").replace("\\\n", " ");
    let deps = match text.split_once(": ") {
        Some((_, deps)) => deps,
        None => return Vec::new(),
    };
    let mut paths = Vec::new();
    let mut path = String::new();
    let mut chars = deps.chars().peekable();
    while let Some(c) = chars.next() {
        match c {
            '\\' if matches!(chars.peek(), Some(' ' | '#')) => path.push(chars.next().unwrap()),
            '$' if chars.peek() == Some(&'$') => path.push(chars.next().unwrap()),
            c if c.is_whitespace() => {
                if !path.is_empty() {
                    paths.push(std::mem::take(&mut path));
                }
            }
            c => path.push(c),
        }
    }
    if !path.is_empty() {
        paths.push(path);
    }
    paths
}

/// The sources that a compile read, from the files its dependency file
/// names: each below `src_dir` (the snapshot), by its path there. The group
/// file itself is left out; a file outside the snapshot fails the build,
/// named, since no key would cover it.
pub fn read_sources(
    paths: &[String],
    src_dir: &Path,
    group_file: &Path,
) -> Result<BTreeSet<String>, String> {
    let mut sources = BTreeSet::new();
    for path in paths {
        let path = lexical(Path::new(path));
        if path == lexical(group_file) {
            continue;
        }
        let relative = path
            .strip_prefix(lexical(src_dir))
            .ok()
            .and_then(|relative| relative.to_str())
            .map(|relative| relative.replace('\\', "/"));
        match relative {
            Some(relative) => {
                sources.insert(relative);
            }
            None => {
                return Err(format!(
                    "the task runner's sources include {}, which is outside ordel/src",
                    path.display()
                ))
            }
        }
    }
    Ok(sources)
}

/// `path` with `.` and `..` taken out by its text.
fn lexical(path: &Path) -> PathBuf {
    let mut out = PathBuf::new();
    for part in path.components() {
        match part {
            Component::CurDir => {}
            Component::ParentDir => {
                out.pop();
            }
            part => out.push(part),
        }
    }
    out
}

/// A record of the sources that went into a build, one `{key} {path}` line
/// each, in the order of their paths.
pub fn inputs_record<'a>(
    inputs: impl IntoIterator<Item = &'a String>,
    keys: &BTreeMap<String, String>,
) -> String {
    let mut text = String::new();
    for path in inputs.into_iter().collect::<BTreeSet<_>>() {
        let _ = writeln!(text, "{} {}", keys[path], path);
    }
    text
}

/// Whether every source that `record` names (the lines of inputs_record())
/// is as it was; a record that says nothing fits nothing.
pub fn inputs_fit(record: &str, keys: &BTreeMap<String, String>) -> bool {
    let mut lines = record.lines().peekable();
    lines.peek().is_some()
        && lines.all(|line| match line.split_once(' ') {
            Some((key, path)) => keys.get(path).map(String::as_str) == Some(key),
            None => false,
        })
}

/// A kept program: the identity it was built with (compiler, arguments,
/// package directory and the list of compiled files), then the objects it
/// links and the sources it was built from.
pub fn program_record(identity: &str, objects: &[String], inputs: &str) -> String {
    let mut text = format!("identity {}\n", identity);
    for object in objects {
        let _ = writeln!(text, "object {}", object);
    }
    text + inputs
}

/// Whether the kept program of `record` is what a build of these sources
/// with this identity would make.
pub fn program_fits(record: &str, identity: &str, keys: &BTreeMap<String, String>) -> bool {
    let mut lines = record.lines();
    if lines.next() != Some(&format!("identity {}", identity)) {
        return false;
    }
    let inputs: Vec<&str> = lines.filter(|line| !line.starts_with("object ")).collect();
    inputs_fit(&inputs.join("\n"), keys)
}

/// The objects that a program record links, as `{group}/{object}`.
pub fn record_objects(record: &str) -> impl Iterator<Item = &str> {
    record
        .lines()
        .filter_map(|line| line.strip_prefix("object "))
}

/// The kept object of a group whose sources are as they were: the first of
/// `kept` (object name, inputs record) that fits.
pub fn fitting_object<'a>(
    kept: &'a [(String, String)],
    keys: &BTreeMap<String, String>,
) -> Option<&'a str> {
    kept.iter()
        .find(|(_, record)| inputs_fit(record, keys))
        .map(|(name, _)| name.as_str())
}

/// How many programs a checkout keeps, so that going back to sources built
/// before (a revert, a branch switched back) compiles nothing.
pub const KEPT_PROGRAMS: usize = 4;

/// Of the kept programs (name and age, any order), the ones to remove: all
/// but the `KEPT_PROGRAMS` newest.
pub fn programs_to_prune(mut programs: Vec<(String, u128)>) -> Vec<String> {
    programs.sort_by(|a, b| b.1.cmp(&a.1).then_with(|| a.0.cmp(&b.0)));
    programs
        .into_iter()
        .skip(KEPT_PROGRAMS)
        .map(|(name, _)| name)
        .collect()
}

#[cfg(test)]
mod tests {
    use super::*;

    fn host<'a>(
        system: System,
        target: Target,
        debian: bool,
        cxx: Option<&'a str>,
        locate: &'a dyn Fn(&str) -> Option<String>,
    ) -> Host<'a> {
        Host {
            system,
            target,
            debian,
            cxx,
            locate,
            visual_studio: None,
        }
    }

    #[test]
    fn routes_by_host() {
        struct Case {
            system: System,
            target: Target,
            debian: bool,
            cxx: Option<&'static str>,
            on_path: &'static [&'static str],
            route: Result<Route, &'static str>,
        }
        // A program on PATH is found as /bin/{name}.
        let gnu = |compiler: &str, extra: &[&str]| {
            Ok(Route::Gnu {
                compiler: format!("/bin/{}", compiler),
                extra: extra.iter().map(|word| (*word).to_owned()).collect(),
            })
        };
        let msvc = |compiler: &str| {
            Ok(Route::Msvc {
                compiler: format!("/bin/{}", compiler),
                extra: Vec::new(),
                env: Vec::new(),
            })
        };
        use System::*;
        use Target::*;
        #[rustfmt::skip]
        let cases = [
            // Linux: CXX, else the first of c++, g++, clang++.
            Case { system: Linux, target: Native, debian: true, cxx: None, on_path: &["c++", "g++"], route: gnu("c++", &[]) },
            Case { system: Linux, target: Native, debian: true, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            Case { system: Linux, target: Native, debian: true, cxx: Some("ccache g++ -march=native"), on_path: &["ccache"], route: gnu("ccache", &["g++", "-march=native"]) },
            Case { system: Linux, target: Native, debian: true, cxx: Some("clang++-99"), on_path: &["g++"], route: Err("no C++20 compiler, clang++-99 (CXX) is missing (Debian package: g++)") },
            Case { system: Linux, target: Native, debian: true, cxx: None, on_path: &["cmake", "make"], route: Err("no C++20 compiler, c++ is missing (Debian package: g++)") },
            Case { system: Linux, target: Native, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler, c++ is missing (install g++ or clang++ with the system's package manager)") },
            // macOS: Xcode's command-line tools give clang++ as c++.
            Case { system: MacOs, target: Native, debian: false, cxx: None, on_path: &["c++", "clang++"], route: gnu("c++", &[]) },
            Case { system: MacOs, target: Native, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler, c++ is missing (install Xcode's command-line tools: xcode-select --install)") },
            Case { system: Unix, target: Native, debian: false, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            // Windows, MSVC or GNU Rust alike: Visual Studio's compiler (the
            // case below), else cl or clang-cl on PATH, else g++ or clang++.
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["cl", "cmake", "g++"], route: msvc("cl") },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["clang-cl", "g++"], route: msvc("clang-cl") },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["g++"], route: gnu("g++", &[]) },
            Case { system: Windows, target: Native, debian: false, cxx: Some("C:\\VS\\bin\\CL.EXE"), on_path: &["C:\\VS\\bin\\CL.EXE", "g++"], route: msvc("C:\\VS\\bin\\CL.EXE") },
            Case { system: Windows, target: Native, debian: false, cxx: Some("\"C:\\Program Files\\LLVM\\bin\\clang-cl.exe\" -m64"), on_path: &["C:\\Program Files\\LLVM\\bin\\clang-cl.exe"], route: Ok(Route::Msvc { compiler: "/bin/C:\\Program Files\\LLVM\\bin\\clang-cl.exe".to_owned(), extra: vec!["-m64".to_owned()], env: Vec::new() }) },
            Case { system: Windows, target: Native, debian: false, cxx: Some("clang++"), on_path: &["cl", "clang++"], route: gnu("clang++", &[]) },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler: Visual Studio's C++ build tools, cl, clang-cl, c++, g++ and clang++ are missing (install Visual Studio's C++ build tools, or MinGW-w64's g++)") },
            // Windows from Linux, run under Wine.
            Case { system: Linux, target: WineWindows, debian: true, cxx: Some("clang++"), on_path: &[MINGW_COMPILER, "winepath"], route: gnu(MINGW_COMPILER, &[]) },
            Case { system: Linux, target: WineWindows, debian: true, cxx: None, on_path: &["g++", "winepath"], route: Err("no C++20 compiler, x86_64-w64-mingw32-g++-posix is missing (Debian package: g++-mingw-w64-x86-64-posix)") },
            Case { system: Linux, target: WineWindows, debian: true, cxx: None, on_path: &[MINGW_COMPILER], route: Err("winepath is missing (Debian package: wine)") },
        ];
        for case in cases {
            let locate = |name: &str| {
                case.on_path
                    .contains(&name)
                    .then(|| format!("/bin/{}", name))
            };
            let host = host(case.system, case.target, case.debian, case.cxx, &locate);
            assert_eq!(
                route(&host),
                case.route.map_err(str::to_owned),
                "{:?} {:?} {:?} {:?}",
                case.system,
                case.target,
                case.cxx,
                case.on_path
            );
        }
    }

    #[test]
    fn finds_visual_studio_before_path() {
        let on_path = |name: &str| (name != "link").then(|| format!("/bin/{}", name));
        let found = Found {
            compiler: "C:\\VS\\bin\\Hostx64\\x64\\cl.exe".to_owned(),
            env: vec![("INCLUDE".to_owned(), "C:\\VS\\include".to_owned())],
        };
        let mut windows = host(System::Windows, Target::Native, false, None, &on_path);
        windows.visual_studio = Some(found.clone());
        // A plain terminal, or an x86 Developer Command Prompt with its cl
        // on PATH: the compiler for the target all the same.
        assert_eq!(
            route(&windows),
            Ok(Route::Msvc {
                compiler: found.compiler,
                extra: Vec::new(),
                env: found.env
            })
        );
        // CXX still names the compiler.
        windows.cxx = Some("g++");
        assert_eq!(
            route(&windows),
            Ok(Route::Gnu {
                compiler: "/bin/g++".to_owned(),
                extra: Vec::new()
            })
        );
    }

    #[test]
    fn splits_a_command_into_words() {
        let cases: [(&str, &[&str]); 5] = [
            ("g++", &["g++"]),
            ("  ccache  g++ -O1 ", &["ccache", "g++", "-O1"]),
            (
                "\"C:\\Program Files\\x\\cl.exe\" /nologo",
                &["C:\\Program Files\\x\\cl.exe", "/nologo"],
            ),
            ("a\"b c\"d \"\"", &["ab cd", ""]),
            ("", &[]),
        ];
        for (command, words) in cases {
            assert_eq!(command_words(command), words, "{}", command);
        }
    }

    #[test]
    fn compiler_arguments_by_host() {
        let none = |_: &str| None;
        let linux = host(System::Linux, Target::Native, true, None, &none);
        let wine = host(System::Linux, Target::WineWindows, true, None, &none);
        let src = Path::new("/w/src");
        let extra = vec!["-march=native".to_owned()];
        let (source, object, deps) = (
            Path::new("/o/g.cpp"),
            Path::new("/o/g.o"),
            Path::new("/o/g.d"),
        );
        assert_eq!(
            gnu_compile_args(&linux, &extra, src, source, object, deps),
            [
                "-march=native",
                "-std=c++20",
                "-O2",
                "-DNDEBUG",
                "-I/w/src",
                "-MMD",
                "-MF",
                "/o/g.d",
                "-c",
                "/o/g.cpp",
                "-o",
                "/o/g.o"
            ]
        );
        assert_eq!(
            gnu_compile_args(&wine, &[], src, source, object, deps)[2..5],
            ["-DNDEBUG", "-DNOMINMAX", "-DWIN32_LEAN_AND_MEAN"]
        );
        let objects = [PathBuf::from("/o/a.o"), PathBuf::from("/o/b.o")];
        assert_eq!(
            gnu_link_args(&[], &objects, Path::new("/o/ordel"), true),
            ["/o/a.o", "/o/b.o", "-o", "/o/ordel", "-static"]
        );
        assert_eq!(
            msvc_args(
                &[],
                Path::new("C:\\o\\src"),
                &[PathBuf::from("C:\\o\\group-0.cpp")],
                Path::new("C:\\o"),
                Path::new("C:\\o\\ordel.exe"),
                2
            ),
            [
                "/nologo",
                "/std:c++20",
                "/permissive-",
                "/EHsc",
                "/utf-8",
                "/O2",
                "/DNDEBUG",
                "/MP2",
                "/DNOMINMAX",
                "/DWIN32_LEAN_AND_MEAN",
                "/IC:\\o\\src",
                "/FoC:\\o\\",
                "/FeC:\\o\\ordel.exe",
                "C:\\o\\group-0.cpp",
                "/link",
                "kernel32.lib"
            ]
        );
        let mac = host(System::MacOs, Target::Native, false, None, &none);
        let windows = host(System::Windows, Target::Native, false, None, &none);
        assert_eq!(link_attempts(&linux), [true, false]);
        assert_eq!(link_attempts(&wine), [true, false]);
        assert_eq!(link_attempts(&windows), [true, false]);
        assert_eq!(link_attempts(&mac), [false]);
        assert_eq!(
            (linux.exe_suffix(), wine.exe_suffix(), mac.exe_suffix()),
            ("", ".exe", "")
        );
    }

    #[test]
    fn sources_by_host() {
        let none = |_: &str| None;
        let posix = host(System::MacOs, Target::Native, false, None, &none);
        let windows = host(System::Windows, Target::Native, false, None, &none);
        let wine = host(System::Linux, Target::WineWindows, true, None, &none);
        let cases = [
            ("main.cpp", true, true),
            ("sys/file.cpp", true, true),
            ("sys/process_posix.cpp", true, false),
            ("sys/process_win32.cpp", false, true),
            ("sys/file.h", false, false),
        ];
        for (file, on_posix, on_windows) in cases {
            assert_eq!(compiles(&posix, file), on_posix, "{}", file);
            assert_eq!(compiles(&windows, file), on_windows, "{}", file);
            assert_eq!(compiles(&wine, file), on_windows, "{}", file);
        }
        let names = [
            ("main.cpp", true),
            ("file.h", true),
            (".#main.cpp", false),
            (".main.cpp.swp", false),
            ("main.cpp~", false),
            ("#main.cpp#", false),
            ("notes.txt", false),
        ];
        for (name, source) in names {
            assert_eq!(is_source(name), source, "{}", name);
        }
    }

    #[test]
    fn diagnoses_a_compiler_without_cpp20() {
        let none = |_: &str| None;
        let debian = host(System::Linux, Target::Native, true, None, &none);
        let mac = host(System::MacOs, Target::Native, false, None, &none);
        let old_gcc =
            "g++: error: unrecognized command-line option '-std=c++20'; did you mean '-std=c++2a'?";
        assert_eq!(
            diagnose(&debian, "g++", old_gcc).as_deref(),
            Some("the C++ compiler (g++) does not support C++20 (Debian package: g++)")
        );
        let old_clang = "error: invalid value 'c++20' in '-std=c++20'";
        assert_eq!(
            diagnose(&mac, "c++", old_clang).as_deref(),
            Some("the C++ compiler (c++) does not support C++20 (install Xcode's command-line tools: xcode-select --install)")
        );
        assert_eq!(
            diagnose(&debian, "g++", "main.cpp:3:1: error: expected ';'"),
            None
        );
    }

    #[test]
    fn groups_cut_the_sources_into_neighbours_of_even_size() {
        let sources: Vec<(String, u64)> = [
            ("a.cpp", 50),
            ("b.cpp", 40),
            ("c.cpp", 30),
            ("d.cpp", 20),
            ("e.cpp", 10),
        ]
        .iter()
        .map(|(path, size)| ((*path).to_owned(), *size))
        .collect();
        assert_eq!(
            groups(&sources, 2),
            [vec!["a.cpp", "b.cpp"], vec!["c.cpp", "d.cpp", "e.cpp"]]
        );
        assert_eq!(
            groups(&sources, 3),
            [
                vec!["a.cpp"],
                vec!["b.cpp"],
                vec!["c.cpp", "d.cpp", "e.cpp"]
            ]
        );
        assert_eq!(groups(&sources[..1], 2), [vec!["a.cpp"]]);
        // A file that grows a little leaves the cuts where they were.
        let mut grown = sources.clone();
        grown[2].1 += 5;
        assert_eq!(groups(&grown, 3), groups(&sources, 3));
        let empty = [("a.cpp".to_owned(), 0), ("b.cpp".to_owned(), 0)];
        assert_eq!(groups(&empty, 2), [vec!["a.cpp", "b.cpp"]]);
    }

    #[test]
    fn reads_the_dependency_file() {
        let text = "/s/g-0.o: /s/g-0.cpp /s/src/main.cpp \\\n /s/src/checks/../util/a\\ b.h /s/src/x$$.h\n";
        let paths = depfile_paths(text);
        assert_eq!(
            paths,
            [
                "/s/g-0.cpp",
                "/s/src/main.cpp",
                "/s/src/checks/../util/a b.h",
                "/s/src/x$.h"
            ]
        );
        assert_eq!(
            read_sources(&paths, Path::new("/s/src"), Path::new("/s/g-0.cpp")),
            Ok(["main.cpp", "util/a b.h", "x$.h"].map(str::to_owned).into())
        );
        assert_eq!(
            read_sources(
                &["/s/src/main.cpp".to_owned(), "/home/me/extra.h".to_owned()],
                Path::new("/s/src"),
                Path::new("/s/g-0.cpp")
            ),
            Err(
                "the task runner's sources include /home/me/extra.h, which is outside ordel/src"
                    .to_owned()
            )
        );
    }

    #[test]
    fn quotes_for_c() {
        assert_eq!(
            c_string("C:\\velmora \"x\"\n/é"),
            "\"C:\\\\velmora \\\"x\\\"\\012/é\""
        );
        assert_eq!(
            group_text("/w/ordel", &["ci.cpp".to_owned(), "main.cpp".to_owned()]),
            "#define ORDEL_PACKAGE_DIR \"/w/ordel\"\n#include \"ci.cpp\"\n#include \"main.cpp\"\n"
        );
    }

    /// A checkout's builds in turn, against one store of kept objects and
    /// programs: what each build compiles and whether it finds its program.
    #[test]
    fn histories_of_builds() {
        // Sources: two groups; every file includes base.h, b.cpp also b.h;
        // other.h is included by nothing.
        let files = |edits: &[(&str, &str)]| -> Snapshot {
            let mut snapshot: Snapshot = ["a.cpp", "b.cpp", "base.h", "b.h", "other.h"]
                .iter()
                .map(|name| ((*name).to_owned(), b"1".to_vec()))
                .collect();
            for (name, text) in edits {
                snapshot.insert((*name).to_owned(), text.as_bytes().to_vec());
            }
            snapshot
        };
        let reads = |group: &str| -> Vec<String> {
            match group {
                "a.cpp" => vec!["a.cpp", "base.h"],
                _ => vec!["b.cpp", "base.h", "b.h"],
            }
            .into_iter()
            .map(str::to_owned)
            .collect()
        };
        #[derive(Default)]
        struct Store {
            objects: BTreeMap<String, Vec<(String, String)>>,
            programs: Vec<String>,
        }
        // One build: the groups it compiles, and whether it found its program.
        let build = |store: &mut Store, snapshot: &Snapshot| -> (Vec<&'static str>, bool) {
            let keys = content_keys(snapshot);
            let identity = "g++ 12";
            if store
                .programs
                .iter()
                .any(|record| program_fits(record, identity, &keys))
            {
                return (Vec::new(), true);
            }
            let mut compiled = Vec::new();
            let mut objects = Vec::new();
            let mut inputs = BTreeSet::new();
            for group in ["a.cpp", "b.cpp"] {
                let kept = store.objects.entry(group.to_owned()).or_default();
                let read = reads(group);
                let object = match fitting_object(kept, &keys) {
                    Some(object) => object.to_owned(),
                    None => {
                        compiled.push(group);
                        let record = inputs_record(&read, &keys);
                        let object = key([record.as_bytes()]);
                        kept.push((object.clone(), record));
                        object
                    }
                };
                objects.push(format!("{}/{}", group, object));
                inputs.extend(read);
            }
            let record = program_record(identity, &objects, &inputs_record(&inputs, &keys));
            assert_eq!(
                record_objects(&record).collect::<Vec<_>>(),
                objects.iter().map(String::as_str).collect::<Vec<_>>()
            );
            store.programs.push(record);
            (compiled, false)
        };
        let mut store = Store::default();
        struct Step {
            name: &'static str,
            edits: &'static [(&'static str, &'static str)],
            compiled: &'static [&'static str],
            found: bool,
        }
        let step = |name, edits, compiled, found| Step {
            name,
            edits,
            compiled,
            found,
        };
        let history = [
            step("cold", &[], &["a.cpp", "b.cpp"], false),
            step("warm", &[], &[], true),
            step("an edit in one group", &[("b.h", "2")], &["b.cpp"], false),
            step("a second edit", &[("b.h", "3")], &["b.cpp"], false),
            step(
                "a header that nothing includes",
                &[("b.h", "3"), ("other.h", "2")],
                &[],
                true,
            ),
            step(
                "a header that everything includes",
                &[("b.h", "3"), ("base.h", "2")],
                &["a.cpp", "b.cpp"],
                false,
            ),
            step("the revert", &[], &[], true),
        ];
        for step in history {
            assert_eq!(
                build(&mut store, &files(step.edits)),
                (step.compiled.to_vec(), step.found),
                "{}",
                step.name
            );
        }
    }

    #[test]
    fn records_fit_only_unchanged_sources() {
        let keys = content_keys(&[("a.h".to_owned(), b"x".to_vec())].into());
        let record = inputs_record(&["a.h".to_owned()], &keys);
        assert!(inputs_fit(&record, &keys));
        assert!(!inputs_fit("", &keys));
        assert!(!inputs_fit(&record.replace("a.h", "gone.h"), &keys));
        assert!(!inputs_fit("garbage", &keys));
        let changed = content_keys(&[("a.h".to_owned(), b"y".to_vec())].into());
        assert!(!inputs_fit(&record, &changed));
        let program = program_record("id", &["g/o".to_owned()], &record);
        assert!(program_fits(&program, "id", &keys));
        assert!(!program_fits(&program, "other id", &keys));
        assert!(!program_fits(&program, "id", &changed));
        assert_eq!(
            programs_to_prune(vec![
                ("e".to_owned(), 5),
                ("a".to_owned(), 1),
                ("c".to_owned(), 3),
                ("b".to_owned(), 2),
                ("d".to_owned(), 4),
                ("f".to_owned(), 6),
            ]),
            ["b", "a"]
        );
    }
}
