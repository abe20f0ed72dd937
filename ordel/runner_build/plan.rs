//! Every decision of the task runner's build that depends on the machine:
//! which compiler, with which arguments, and what to say when something is
//! missing. Pure functions of a `Host`; the tests below cover the hosts the
//! velmora developers use.

use std::collections::{BTreeMap, BTreeSet};
use std::fmt::Write;
use std::path::{Path, PathBuf};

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
    /// Whether a program of that name can be started from PATH.
    pub finds: &'a dyn Fn(&str) -> bool,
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
    /// sources, in parallel, then one to link.
    Gnu {
        compiler: String,
        /// Arguments that CXX gave after the compiler's name.
        extra: Vec<String>,
    },
    /// MSVC's cl.exe: one run compiles every group in parallel and links.
    Msvc { compiler: String },
    /// CMake with its default generator, which on Windows is Visual Studio
    /// and finds MSVC itself.
    CMake,
}

/// The route for `host`, or the one line that says what to install.
pub fn route(host: &Host) -> Result<Route, String> {
    if host.target == Target::WineWindows {
        if !(host.finds)(MINGW_COMPILER) {
            return Err(missing(
                host,
                &format!("no C++20 compiler, {} is missing", MINGW_COMPILER),
                MINGW_PACKAGE,
            ));
        }
        if !(host.finds)("winepath") {
            return Err(missing(host, "winepath is missing", "wine"));
        }
        return Ok(gnu(MINGW_COMPILER, Vec::new()));
    }
    if let Some(cxx) = host.cxx {
        let mut words = cxx.split_whitespace().map(str::to_owned);
        if let Some(compiler) = words.next() {
            if host.system == System::Windows && is_cl(&compiler) {
                return Ok(Route::Msvc { compiler });
            }
            return Ok(gnu(&compiler, words.collect()));
        }
    }
    if host.system == System::Windows {
        if (host.finds)("cl") {
            return Ok(Route::Msvc {
                compiler: "cl".to_owned(),
            });
        }
        if (host.finds)("cmake") {
            return Ok(Route::CMake);
        }
    }
    match ["c++", "g++", "clang++"]
        .iter()
        .find(|name| (host.finds)(name))
    {
        Some(name) => Ok(gnu(name, Vec::new())),
        None if host.system == System::Windows => Err(format!(
            "no C++20 compiler: cl, cmake, c++, g++ and clang++ are missing ({})",
            WINDOWS_INSTALL
        )),
        None => Err(missing(host, "no C++20 compiler, c++ is missing", "g++")),
    }
}

fn gnu(compiler: &str, extra: Vec<String>) -> Route {
    Route::Gnu {
        compiler: compiler.to_owned(),
        extra,
    }
}

fn is_cl(compiler: &str) -> bool {
    let name = compiler.rsplit(['/', '\\']).next().unwrap_or(compiler);
    name.eq_ignore_ascii_case("cl") || name.eq_ignore_ascii_case("cl.exe")
}

const WINDOWS_INSTALL: &str = "install Visual Studio's C++ build tools and run cargo from a Developer Command Prompt, or install MinGW-w64's g++";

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

/// The arguments that compile the group `source` into `object`.
pub fn gnu_compile_args(
    host: &Host,
    extra: &[String],
    src_dir: &Path,
    source: &Path,
    object: &Path,
) -> Vec<String> {
    let mut args = extra.to_vec();
    args.extend(["-std=c++20", "-O2", "-DNDEBUG"].map(str::to_owned));
    if host.windows() {
        args.extend(windows_defines("-D"));
    }
    args.push(format!("-I{}", src_dir.display()));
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

/// The arguments of cl.exe that compile `sources` in parallel and link them
/// into `program`, its objects in `object_dir`.
pub fn msvc_args(
    src_dir: &Path,
    sources: &[PathBuf],
    object_dir: &Path,
    program: &Path,
) -> Vec<String> {
    let mut args: Vec<String> = [
        "/nologo",
        "/std:c++20",
        "/permissive-",
        "/EHsc",
        "/utf-8",
        "/O2",
        "/MP",
        "/DNDEBUG",
    ]
    .map(str::to_owned)
    .to_vec();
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

/// Whether the file `relative` of the task runner's sources (a path below
/// src/, with `/` between its names) is compiled for `host`.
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

/// How many compiler runs share the sources: one per job the build may run
/// at once, up to 4. Each run reads the standard headers again, so more runs
/// than cores cost time; fewer leave a core idle.
pub fn group_count(jobs: usize, sources: usize) -> usize {
    jobs.clamp(1, 4).min(sources.max(1))
}

/// Into how many runs a build after an edit cuts a group that it must
/// compile again: one per job, up to 8.
pub fn rebuild_parts(jobs: usize) -> usize {
    jobs.clamp(1, 8)
}

/// The task runner's sources: every file below src/ by its path there,
/// with `/` between its names.
pub type Tree = BTreeMap<String, Vec<u8>>;

/// `sources` (relative path and weight, sorted by path) cut into `count`
/// runs of neighbours of about the same weight. Neighbours share their
/// headers, and an edit that changes a file's weight seldom moves a cut, so
/// the other groups keep their compiled objects.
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

/// What compiling `path` costs, as far as the tree tells: its size and the
/// sizes of the headers it includes, which the compiler reads and whose
/// templates it instantiates.
pub fn weight(tree: &Tree, path: &str) -> u64 {
    let size = |path: &str| tree.get(path).map_or(0, |content| content.len() as u64);
    size(path)
        + included(tree, [path])
            .iter()
            .map(|header| size(header))
            .sum::<u64>()
}

/// Every file of `tree` that one of `paths` includes, directly or through
/// another file. A quoted include is looked for beside the including file,
/// then at the top of the tree (the compiler's -I); both count where both
/// exist.
pub fn included<'a>(tree: &Tree, paths: impl IntoIterator<Item = &'a str>) -> BTreeSet<String> {
    let mut found = BTreeSet::new();
    let mut pending: Vec<String> = paths.into_iter().map(str::to_owned).collect();
    while let Some(including) = pending.pop() {
        let content = match tree.get(&including) {
            Some(content) => content,
            None => continue,
        };
        let dir = including.rsplit_once('/').map_or("", |(dir, _)| dir);
        for name in quoted_includes(&String::from_utf8_lossy(content)) {
            for candidate in [join_relative(dir, name), join_relative("", name)]
                .into_iter()
                .flatten()
            {
                if tree.contains_key(&candidate) && found.insert(candidate.clone()) {
                    pending.push(candidate);
                }
            }
        }
    }
    found
}

/// `name` below `dir`, both relative with `/` between names, with `.` and
/// `..` taken out; none when it leaves the tree.
fn join_relative(dir: &str, name: &str) -> Option<String> {
    let mut parts: Vec<&str> = Vec::new();
    for part in dir.split('/').chain(name.split('/')) {
        match part {
            "" | "." => {}
            ".." => {
                parts.pop()?;
            }
            part => parts.push(part),
        }
    }
    Some(parts.join("/"))
}

/// The files that `text` includes in quotes (`#include "checks/layers.h"`),
/// the form by which the sources include one another.
pub fn quoted_includes(text: &str) -> impl Iterator<Item = &str> {
    text.lines().filter_map(|line| {
        let rest = line.trim_start().strip_prefix('#')?;
        let rest = rest.trim_start().strip_prefix("include")?;
        let rest = rest.trim_start().strip_prefix('"')?;
        rest.split_once('"').map(|(name, _)| name)
    })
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

#[cfg(test)]
mod tests {
    use super::*;

    fn host<'a>(
        system: System,
        target: Target,
        debian: bool,
        cxx: Option<&'a str>,
        finds: &'a dyn Fn(&str) -> bool,
    ) -> Host<'a> {
        Host {
            system,
            target,
            debian,
            cxx,
            finds,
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
        let gnu = |compiler: &str, extra: &[&str]| {
            Ok(Route::Gnu {
                compiler: compiler.to_owned(),
                extra: extra.iter().map(|word| (*word).to_owned()).collect(),
            })
        };
        let msvc = |compiler: &str| {
            Ok(Route::Msvc {
                compiler: compiler.to_owned(),
            })
        };
        use System::*;
        use Target::*;
        #[rustfmt::skip]
        let cases = [
            // Linux: CXX, else the first of c++, g++, clang++.
            Case { system: Linux, target: Native, debian: true, cxx: None, on_path: &["c++", "g++"], route: gnu("c++", &[]) },
            Case { system: Linux, target: Native, debian: true, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            Case { system: Linux, target: Native, debian: true, cxx: Some("ccache g++ -march=native"), on_path: &[], route: gnu("ccache", &["g++", "-march=native"]) },
            Case { system: Linux, target: Native, debian: true, cxx: None, on_path: &["cmake", "make"], route: Err("no C++20 compiler, c++ is missing (Debian package: g++)") },
            Case { system: Linux, target: Native, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler, c++ is missing (install g++ or clang++ with the system's package manager)") },
            // macOS: Xcode's command-line tools give clang++ as c++.
            Case { system: MacOs, target: Native, debian: false, cxx: None, on_path: &["c++", "clang++"], route: gnu("c++", &[]) },
            Case { system: MacOs, target: Native, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler, c++ is missing (install Xcode's command-line tools: xcode-select --install)") },
            Case { system: Unix, target: Native, debian: false, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            // Windows, MSVC or GNU Rust alike: cl, else CMake, else g++ or clang++.
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["cl", "cmake", "g++"], route: msvc("cl") },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["cmake", "g++"], route: Ok(Route::CMake) },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["g++"], route: gnu("g++", &[]) },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            Case { system: Windows, target: Native, debian: false, cxx: Some("C:\\VS\\bin\\CL.EXE"), on_path: &["g++"], route: msvc("C:\\VS\\bin\\CL.EXE") },
            Case { system: Windows, target: Native, debian: false, cxx: Some("clang++"), on_path: &["cl"], route: gnu("clang++", &[]) },
            Case { system: Windows, target: Native, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler: cl, cmake, c++, g++ and clang++ are missing (install Visual Studio's C++ build tools and run cargo from a Developer Command Prompt, or install MinGW-w64's g++)") },
            // Windows from Linux, run under Wine.
            Case { system: Linux, target: WineWindows, debian: true, cxx: Some("clang++"), on_path: &[MINGW_COMPILER, "winepath"], route: gnu(MINGW_COMPILER, &[]) },
            Case { system: Linux, target: WineWindows, debian: true, cxx: None, on_path: &["g++", "winepath"], route: Err("no C++20 compiler, x86_64-w64-mingw32-g++-posix is missing (Debian package: g++-mingw-w64-x86-64-posix)") },
            Case { system: Linux, target: WineWindows, debian: true, cxx: None, on_path: &[MINGW_COMPILER], route: Err("winepath is missing (Debian package: wine)") },
        ];
        for case in cases {
            let finds = |name: &str| case.on_path.contains(&name);
            let host = host(case.system, case.target, case.debian, case.cxx, &finds);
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
    fn compiler_arguments_by_host() {
        let none = |_: &str| false;
        let linux = host(System::Linux, Target::Native, true, None, &none);
        let wine = host(System::Linux, Target::WineWindows, true, None, &none);
        let src = Path::new("/w/ordel/src");
        let extra = vec!["-march=native".to_owned()];
        assert_eq!(
            gnu_compile_args(
                &linux,
                &extra,
                src,
                Path::new("/o/group-0.cpp"),
                Path::new("/o/group-0.o")
            ),
            [
                "-march=native",
                "-std=c++20",
                "-O2",
                "-DNDEBUG",
                "-I/w/ordel/src",
                "-c",
                "/o/group-0.cpp",
                "-o",
                "/o/group-0.o"
            ]
        );
        assert_eq!(
            gnu_compile_args(&wine, &[], src, Path::new("/o/g.cpp"), Path::new("/o/g.o")),
            [
                "-std=c++20",
                "-O2",
                "-DNDEBUG",
                "-DNOMINMAX",
                "-DWIN32_LEAN_AND_MEAN",
                "-I/w/ordel/src",
                "-c",
                "/o/g.cpp",
                "-o",
                "/o/g.o"
            ]
        );
        let objects = [PathBuf::from("/o/a.o"), PathBuf::from("/o/b.o")];
        assert_eq!(
            gnu_link_args(&[], &objects, Path::new("/o/ordel"), true),
            ["/o/a.o", "/o/b.o", "-o", "/o/ordel", "-static"]
        );
        assert_eq!(
            msvc_args(
                Path::new("C:\\w\\ordel\\src"),
                &[PathBuf::from("C:\\o\\group-0.cpp")],
                Path::new("C:\\o"),
                Path::new("C:\\o\\ordel.exe")
            ),
            [
                "/nologo",
                "/std:c++20",
                "/permissive-",
                "/EHsc",
                "/utf-8",
                "/O2",
                "/MP",
                "/DNDEBUG",
                "/DNOMINMAX",
                "/DWIN32_LEAN_AND_MEAN",
                "/IC:\\w\\ordel\\src",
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
        let none = |_: &str| false;
        let posix = host(System::MacOs, Target::Native, false, None, &none);
        let windows = host(System::Windows, Target::Native, false, None, &none);
        let wine = host(System::Linux, Target::WineWindows, true, None, &none);
        let cases = [
            ("main.cpp", true, true),
            ("sys/file.cpp", true, true),
            ("sys/process_posix.cpp", true, false),
            ("sys/process_win32.cpp", false, true),
            ("sys/file.h", false, false),
            ("checks/notes.txt", false, false),
        ];
        for (file, on_posix, on_windows) in cases {
            assert_eq!(compiles(&posix, file), on_posix, "{}", file);
            assert_eq!(compiles(&windows, file), on_windows, "{}", file);
            assert_eq!(compiles(&wine, file), on_windows, "{}", file);
        }
    }

    #[test]
    fn diagnoses_a_compiler_without_cpp20() {
        let none = |_: &str| false;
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
    fn groups_cut_the_sources_into_neighbours_of_even_weight() {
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
        assert_eq!(
            groups(&sources, 1),
            [vec!["a.cpp", "b.cpp", "c.cpp", "d.cpp", "e.cpp"]]
        );
        assert_eq!(groups(&sources[..1], 2), [vec!["a.cpp"]]);
        // A file that grows a little leaves the cuts where they were.
        let mut grown = sources.clone();
        grown[2].1 += 5;
        assert_eq!(groups(&grown, 3), groups(&sources, 3));
        let empty = [("a.cpp".to_owned(), 0), ("b.cpp".to_owned(), 0)];
        assert_eq!(groups(&empty, 2), [vec!["a.cpp", "b.cpp"]]);
        assert_eq!(
            (
                group_count(2, 30),
                group_count(16, 30),
                group_count(0, 30),
                group_count(8, 3)
            ),
            (2, 4, 1, 3)
        );
        assert_eq!(
            (rebuild_parts(0), rebuild_parts(2), rebuild_parts(16)),
            (1, 2, 8)
        );
    }

    #[test]
    fn follows_the_includes() {
        let text = "#include \"checks/layers.h\"\n  #  include \"a b.h\" // x\n#include <string>\n// #include \"no.h\"\n#define X \"y.h\"\n#include \"open\n";
        assert_eq!(
            quoted_includes(text).collect::<Vec<_>>(),
            ["checks/layers.h", "a b.h"]
        );
        let tree: Tree = [
            ("main.cpp", "#include \"checks/layers.h\"\n"),
            // Beside the including file, and up and down again.
            (
                "checks/layers.h",
                "#include \"table.h\"\n#include \"../util/lines.h\"\n",
            ),
            ("checks/table.h", "#include \"checks/layers.h\"\n"),
            (
                "util/lines.h",
                "#include \"missing.h\"\n#include \"../../outside.h\"\n",
            ),
            ("util/unused.h", ""),
        ]
        .iter()
        .map(|(path, text)| ((*path).to_owned(), text.as_bytes().to_vec()))
        .collect();
        assert_eq!(
            included(&tree, ["main.cpp"]),
            ["checks/layers.h", "checks/table.h", "util/lines.h"]
                .map(str::to_owned)
                .into()
        );
        let size = |path: &str| tree[path].len() as u64;
        assert_eq!(
            weight(&tree, "main.cpp"),
            size("main.cpp")
                + size("checks/layers.h")
                + size("checks/table.h")
                + size("util/lines.h")
        );
        assert_eq!(weight(&tree, "util/unused.h"), 0);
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
}
