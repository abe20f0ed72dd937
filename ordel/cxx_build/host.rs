//! The host's compilers: every decision of the task runner's build that
//! depends on the machine, as pure functions (which compiler, with which
//! options, which sources it compiles, what the toolchain's key holds,
//! what to say when something is missing or failed), and the few looks at
//! the machine they are made from. The tests below cover the hosts the
//! velmora developers use.

use std::env;
use std::fmt::Write;
use std::fs;
use std::path::{Path, PathBuf};

use super::{key, sources};

/// The operating system that the build runs on.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum System {
    Linux,
    MacOs,
    /// Another Unix, such as FreeBSD.
    Unix,
    Windows,
}

/// What the build depends on, as found on the machine.
pub struct Host<'a> {
    pub system: System,
    /// Whether the machine is a Debian one, whose package names the messages give.
    pub debian: bool,
    /// The value of CXX, when set.
    pub cxx: Option<&'a str>,
    /// The file that a program name stands for (looked up on PATH), if any.
    pub locate: &'a dyn Fn(&str) -> Option<String>,
    /// Visual Studio's compiler for the target, where one is installed.
    pub visual_studio: Option<Route>,
}

impl Host<'_> {
    pub fn windows(&self) -> bool {
        self.system == System::Windows
    }

    pub fn exe_suffix(&self) -> &'static str {
        if self.windows() {
            ".exe"
        } else {
            ""
        }
    }
}

/// How the task runner is compiled: the compiler's file, as found, the
/// arguments that CXX gave after its name, and the environment it runs in
/// (Visual Studio's directories of headers, libraries and tools, when it
/// was found outside PATH).
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Route {
    pub kind: Kind,
    pub compiler: String,
    pub extra: Vec<String>,
    pub env: Vec<(String, String)>,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Kind {
    /// A driver in the manner of g++ and clang++: one run per group of
    /// sources, in parallel, each writing the list of files it read, then
    /// one to link.
    Gnu,
    /// MSVC's cl.exe or clang-cl: one run compiles every group and links.
    Msvc,
}

fn found(kind: Kind, compiler: String, extra: Vec<String>) -> Route {
    let env = Vec::new();
    Route {
        kind,
        compiler,
        extra,
        env,
    }
}

/// The route for `host`, or the one line that says what to install.
pub fn route(host: &Host) -> Result<Route, String> {
    let locate = host.locate;
    if let Some(cxx) = host.cxx {
        let mut extra = command_words(cxx);
        if !extra.is_empty() {
            let name = extra.remove(0);
            let compiler = match locate(&name) {
                Some(compiler) => compiler,
                None => {
                    let problem = format!("no C++20 compiler, {} (CXX) is missing", name);
                    return Err(missing(host, &problem));
                }
            };
            let kind = if host.windows() && is_msvc_like(&name) {
                Kind::Msvc
            } else {
                Kind::Gnu
            };
            return Ok(found(kind, compiler, extra));
        }
    }
    if host.windows() {
        // Visual Studio's compiler for the target's architecture, found
        // where it is installed (a Developer Command Prompt of another
        // architecture notwithstanding), else one on PATH.
        if let Some(visual_studio) = &host.visual_studio {
            return Ok(visual_studio.clone());
        }
        for name in ["cl", "clang-cl"] {
            if let Some(compiler) = locate(name) {
                return Ok(found(Kind::Msvc, compiler, Vec::new()));
            }
        }
    }
    for name in ["c++", "g++", "clang++"] {
        if let Some(compiler) = locate(name) {
            return Ok(found(Kind::Gnu, compiler, Vec::new()));
        }
    }
    match host.system {
        System::Windows => Err(format!(
            "no C++20 compiler: Visual Studio's C++ build tools, cl, clang-cl, c++, g++ and clang++ are missing ({})",
            WINDOWS_INSTALL
        )),
        _ => Err(missing(host, "no C++20 compiler, c++ is missing")),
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

/// `problem`, with how to get a C++ compiler on this host.
fn missing(host: &Host, problem: &str) -> String {
    let how = match host.system {
        _ if host.debian => "Debian package: g++",
        System::MacOs => "install Xcode's command-line tools: xcode-select --install",
        System::Windows => WINDOWS_INSTALL,
        System::Linux | System::Unix => "install g++ or clang++ with the system's package manager",
    };
    format!("{} ({})", problem, how)
}

/// What the platforms' builds differ in, as the CMake build reads it too.
const PLATFORM: &str = include_str!("../platform.cmake");

/// The values of the setting `name` in PLATFORM, quotes taken off.
fn platform(name: &str) -> Vec<&'static str> {
    let opening = format!("set({} ", name);
    for line in PLATFORM.lines() {
        if let Some(values) = line.strip_prefix(opening.as_str()) {
            let values = values.strip_suffix(')').unwrap_or(values);
            return values
                .split_whitespace()
                .map(|v| v.trim_matches('"'))
                .collect();
        }
    }
    Vec::new()
}

/// The options of every compiler run of `route` on `host`, CXX's further
/// words first: all that shapes the program but the files it is given.
pub fn options(host: &Host, route: &Route) -> Vec<String> {
    let mut options = route.extra.clone();
    let (flags, define) = match route.kind {
        // -O1: the commands' run times hold within noise, and the first
        // build, which every checkout waits for, takes a tenth less than
        // with -O2; -pipe: no temporary files between the compiler's stages.
        Kind::Gnu => ("-std=c++20 -O1 -pipe -DNDEBUG", "-D"),
        Kind::Msvc => (
            "/nologo /std:c++20 /permissive- /EHsc /utf-8 /O2 /DNDEBUG",
            "/D",
        ),
    };
    options.extend(flags.split(' ').map(str::to_owned));
    if host.windows() {
        for name in platform("ordel_windows_definitions") {
            options.push(format!("{}{}", define, name));
        }
    }
    options
}

/// Whether the program is linked statically: where the platform allows it
/// (a task runner starts often, and loading the shared C++ runtime took
/// several times a whole run).
pub fn static_link(host: &Host) -> bool {
    match host.system {
        System::Linux | System::Windows => true,
        System::MacOs | System::Unix => false,
    }
}

/// Whether a static link failed for want of the static libraries (as on
/// Fedora without libstdc++-static), which a shared link does without. Any
/// other failure, such as a full disk, is the build's failure.
pub fn static_libraries_missing(output: &str) -> bool {
    output.contains("cannot find -l") || output.contains("unable to find library -l")
}

/// What a failed compiler run comes to: the one line of its known cause (a
/// compiler too old for C++20 refuses the option that asks for it), else,
/// as the task runner says of any child that failed, "{program} failed"
/// and ": " and its output, when it wrote any.
pub fn failure(host: &Host, compiler: &str, output: &str) -> String {
    let refusals = [
        "unrecognized",
        "unrecognised",
        "invalid value",
        "unknown",
        "ignoring",
    ];
    let refused = output.lines().any(|line| {
        (line.contains("-std=c++20") || line.contains("/std:c++20"))
            && refusals.iter().any(|word| line.contains(word))
    });
    if refused {
        let problem = format!("the C++ compiler ({}) does not support C++20", compiler);
        return missing(host, &problem);
    }
    match output.trim_end() {
        "" => format!("{} failed", compiler),
        text => format!("{} failed: {}", compiler, text),
    }
}

/// Whether the source `relative` is compiled for `host`: every `.cpp` but
/// those of the other platform (PLATFORM).
pub fn compiles(host: &Host, relative: &str) -> bool {
    let other = if host.windows() {
        "ordel_posix_only_suffix"
    } else {
        "ordel_windows_only_suffix"
    };
    relative.ends_with(".cpp") && !platform(other).iter().any(|end| relative.ends_with(end))
}

/// The toolchain's key: what, besides the sources, shapes every program.
/// The compiler as named and as found, with its file's stamp (a wrapper
/// such as ccache counts by its own file); its options; the link; the
/// platform and what its builds differ in; the environment it runs in.
pub fn toolchain_key(host: &Host, route: &Route) -> String {
    let resolved =
        fs::canonicalize(&route.compiler).unwrap_or_else(|_| PathBuf::from(&route.compiler));
    let stamp = fs::metadata(&resolved).map_or(String::new(), |file| sources::file_stamp(&file));
    let file = format!("{}\n{}\n{}", route.compiler, resolved.display(), stamp);
    let mut words = String::new();
    for word in options(host, route) {
        words.push_str(&word);
        words.push('\n');
    }
    for (name, value) in &route.env {
        let _ = writeln!(words, "{}={}", name, value);
    }
    let link: &[u8] = if static_link(host) {
        b"static"
    } else {
        b"shared"
    };
    key(&[
        b"ordel-cxx 4",
        format!("{:?}", host.system).as_bytes(),
        file.as_bytes(),
        words.as_bytes(),
        link,
        PLATFORM.as_bytes(),
    ])
}

/// The file that the program name `name` stands for: `name` itself when it
/// names a path, else the first match on PATH (with `.exe` on Windows).
pub fn locate(name: &str) -> Option<String> {
    if name.contains(['/', '\\']) {
        return program_file(PathBuf::from(name));
    }
    for dir in env::split_paths(&env::var_os("PATH")?) {
        // An empty entry would name the working directory.
        if dir.as_os_str().is_empty() {
            continue;
        }
        if let Some(found) = program_file(dir.join(name)) {
            return Some(found);
        }
    }
    None
}

/// `path` (with `.exe` on Windows when it has no extension), when it is a
/// program.
fn program_file(mut path: PathBuf) -> Option<String> {
    if cfg!(windows) && path.extension().is_none() {
        path.set_extension("exe");
    }
    if !is_program(&path) {
        return None;
    }
    path.to_str().map(str::to_owned)
}

#[cfg(unix)]
fn is_program(path: &Path) -> bool {
    use std::os::unix::fs::PermissionsExt;
    match fs::metadata(path) {
        Ok(file) => file.is_file() && file.permissions().mode() & 0o111 != 0,
        Err(_) => false,
    }
}

#[cfg(not(unix))]
fn is_program(path: &Path) -> bool {
    path.is_file()
}

/// The system that this program was compiled for, which builds the task
/// runner.
pub fn system() -> System {
    if cfg!(target_os = "linux") {
        System::Linux
    } else if cfg!(target_os = "macos") {
        System::MacOs
    } else if cfg!(windows) {
        System::Windows
    } else {
        System::Unix
    }
}

/// Whether this machine is a Debian one (or derived from it).
pub fn debian() -> bool {
    Path::new("/etc/debian_version").exists()
}

/// Visual Studio's C++ compiler for `target` and the environment it runs
/// in, where the ecosystem's search finds one (a Developer Command Prompt
/// is not needed).
#[cfg(windows)]
pub fn visual_studio(target: &str) -> Option<Route> {
    let tool = cc::windows_registry::find_tool(target, "cl.exe")?;
    let mut route = found(Kind::Msvc, tool.path().to_str()?.to_owned(), Vec::new());
    for (name, value) in tool.env() {
        if let (Some(name), Some(value)) = (name.to_str(), value.to_str()) {
            route.env.push((name.to_owned(), value.to_owned()));
        }
    }
    Some(route)
}

#[cfg(not(windows))]
pub fn visual_studio(_target: &str) -> Option<Route> {
    None
}

#[cfg(test)]
mod tests {
    use super::*;

    fn host<'a>(
        system: System,
        debian: bool,
        cxx: Option<&'a str>,
        locate: &'a dyn Fn(&str) -> Option<String>,
    ) -> Host<'a> {
        Host {
            system,
            debian,
            cxx,
            locate,
            visual_studio: None,
        }
    }

    fn words(words: &[&str]) -> Vec<String> {
        words.iter().map(|word| (*word).to_owned()).collect()
    }

    #[test]
    fn routes_by_host() {
        struct Case {
            system: System,
            debian: bool,
            cxx: Option<&'static str>,
            on_path: &'static [&'static str],
            route: Result<Route, &'static str>,
        }
        // A program on PATH is found as /bin/{name}.
        let gnu = |compiler: &str, extra: &[&str]| {
            Ok(found(Kind::Gnu, format!("/bin/{}", compiler), words(extra)))
        };
        let msvc = |compiler: &str| Ok(found(Kind::Msvc, format!("/bin/{}", compiler), Vec::new()));
        use System::*;
        #[rustfmt::skip]
        let cases = [
            // Linux: CXX, else the first of c++, g++, clang++.
            Case { system: Linux, debian: true, cxx: None, on_path: &["c++", "g++"], route: gnu("c++", &[]) },
            Case { system: Linux, debian: true, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            Case { system: Linux, debian: true, cxx: Some("ccache g++ -march=native"), on_path: &["ccache"], route: gnu("ccache", &["g++", "-march=native"]) },
            Case { system: Linux, debian: true, cxx: Some("clang++-99"), on_path: &["g++"], route: Err("no C++20 compiler, clang++-99 (CXX) is missing (Debian package: g++)") },
            Case { system: Linux, debian: true, cxx: None, on_path: &["cmake", "make"], route: Err("no C++20 compiler, c++ is missing (Debian package: g++)") },
            Case { system: Linux, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler, c++ is missing (install g++ or clang++ with the system's package manager)") },
            // macOS: Xcode's command-line tools give clang++ as c++.
            Case { system: MacOs, debian: false, cxx: None, on_path: &["c++", "clang++"], route: gnu("c++", &[]) },
            Case { system: MacOs, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler, c++ is missing (install Xcode's command-line tools: xcode-select --install)") },
            Case { system: Unix, debian: false, cxx: None, on_path: &["clang++"], route: gnu("clang++", &[]) },
            // Windows, MSVC or GNU Rust alike: Visual Studio's compiler (the
            // case below), else cl or clang-cl on PATH, else g++ or clang++.
            Case { system: Windows, debian: false, cxx: None, on_path: &["cl", "cmake", "g++"], route: msvc("cl") },
            Case { system: Windows, debian: false, cxx: None, on_path: &["clang-cl", "g++"], route: msvc("clang-cl") },
            Case { system: Windows, debian: false, cxx: None, on_path: &["g++"], route: gnu("g++", &[]) },
            Case { system: Windows, debian: false, cxx: Some("C:\\VS\\bin\\CL.EXE"), on_path: &["C:\\VS\\bin\\CL.EXE", "g++"], route: msvc("C:\\VS\\bin\\CL.EXE") },
            Case { system: Windows, debian: false, cxx: Some("\"C:\\Program Files\\LLVM\\bin\\clang-cl.exe\" -m64"), on_path: &["C:\\Program Files\\LLVM\\bin\\clang-cl.exe"], route: Ok(found(Kind::Msvc, "/bin/C:\\Program Files\\LLVM\\bin\\clang-cl.exe".to_owned(), words(&["-m64"]))) },
            Case { system: Windows, debian: false, cxx: Some("clang++"), on_path: &["cl", "clang++"], route: gnu("clang++", &[]) },
            Case { system: Windows, debian: false, cxx: None, on_path: &[], route: Err("no C++20 compiler: Visual Studio's C++ build tools, cl, clang-cl, c++, g++ and clang++ are missing (install Visual Studio's C++ build tools, or MinGW-w64's g++)") },
        ];
        for case in cases {
            let locate = |name: &str| {
                case.on_path
                    .contains(&name)
                    .then(|| format!("/bin/{}", name))
            };
            let host = host(case.system, case.debian, case.cxx, &locate);
            assert_eq!(
                route(&host),
                case.route.map_err(str::to_owned),
                "{:?} {:?} {:?}",
                case.system,
                case.cxx,
                case.on_path
            );
        }
    }

    #[test]
    fn finds_visual_studio_before_path() {
        let on_path = |name: &str| (name != "link").then(|| format!("/bin/{}", name));
        let compiler = "C:\\VS\\bin\\Hostx64\\x64\\cl.exe".to_owned();
        let mut visual_studio = found(Kind::Msvc, compiler, Vec::new());
        let include = ("INCLUDE".to_owned(), "C:\\VS\\include".to_owned());
        visual_studio.env.push(include);
        let mut windows = host(System::Windows, false, None, &on_path);
        windows.visual_studio = Some(visual_studio.clone());
        // A plain terminal, or an x86 Developer Command Prompt with its cl
        // on PATH: the compiler for the target all the same.
        assert_eq!(route(&windows), Ok(visual_studio));
        // CXX still names the compiler.
        windows.cxx = Some("g++");
        assert_eq!(
            route(&windows),
            Ok(found(Kind::Gnu, "/bin/g++".to_owned(), Vec::new()))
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

    /// CXX's words come first, so that a wrapper's compiler gets them; the
    /// Windows builds, and they alone, take the definitions that the CMake
    /// build gives them.
    #[test]
    fn options_by_host() {
        let none = |_: &str| None;
        let definitions = platform("ordel_windows_definitions");
        assert_eq!(definitions, ["NOMINMAX", "WIN32_LEAN_AND_MEAN"]);
        let cases = [
            (System::Linux, Kind::Gnu, "-std=c++20", None),
            (System::MacOs, Kind::Gnu, "-std=c++20", None),
            (System::Windows, Kind::Gnu, "-std=c++20", Some("-D")),
            (System::Windows, Kind::Msvc, "/std:c++20", Some("/D")),
        ];
        for (system, kind, standard, define) in cases {
            let host = host(system, false, None, &none);
            let route = found(kind, "cc".to_owned(), words(&["g++", "-m64"]));
            let options = options(&host, &route);
            assert_eq!(options[..2], ["g++", "-m64"], "{:?}", system);
            assert!(options.iter().any(|option| option == standard));
            for name in &definitions {
                let defined = define.map(|define| format!("{}{}", define, name));
                assert_eq!(
                    options.iter().any(|option| option.ends_with(name)),
                    defined.is_some(),
                    "{:?} {:?}",
                    system,
                    kind
                );
                assert!(defined.map_or(true, |defined| options.contains(&defined)));
            }
        }
        let mac = host(System::MacOs, false, None, &none);
        let linux = host(System::Linux, false, None, &none);
        let windows = host(System::Windows, false, None, &none);
        assert!(static_link(&linux) && static_link(&windows));
        assert!(!static_link(&mac));
        assert_eq!(
            (linux.exe_suffix(), windows.exe_suffix(), mac.exe_suffix()),
            ("", ".exe", "")
        );
    }

    #[test]
    fn sources_by_host() {
        let none = |_: &str| None;
        let posix = host(System::MacOs, false, None, &none);
        let windows = host(System::Windows, false, None, &none);
        let cases = [
            ("main.cpp", true, true),
            ("sys/file.cpp", true, true),
            ("sys/windows_command_line.cpp", true, true),
            ("sys/process_posix.cpp", true, false),
            ("sys/process_win32.cpp", false, true),
            ("sys/file.h", false, false),
        ];
        for (file, on_posix, on_windows) in cases {
            assert_eq!(compiles(&posix, file), on_posix, "{}", file);
            assert_eq!(compiles(&windows, file), on_windows, "{}", file);
        }
    }

    /// Each part of the toolchain's key tells two toolchains apart, so that
    /// no kept program is run for a toolchain it was not built with.
    #[test]
    fn the_toolchain_key_holds_each_part() {
        let dir = std::env::temp_dir().join(format!("ordel-toolchain-{}", std::process::id()));
        fs::create_dir_all(&dir).unwrap();
        let compiler = dir.join("c++");
        fs::write(&compiler, "a").unwrap();
        let on_path = |name: &str| Some(dir.join(name).display().to_string());
        let key_of = |system: System, cxx: Option<&str>, env: &[(&str, &str)]| {
            let host = host(system, false, cxx, &on_path);
            let mut route = route(&host).unwrap();
            for (name, value) in env {
                route.env.push(((*name).to_owned(), (*value).to_owned()));
            }
            toolchain_key(&host, &route)
        };
        #[cfg(unix)]
        std::os::unix::fs::symlink(&compiler, dir.join("g++")).unwrap();
        let first = key_of(System::Linux, None, &[]);
        assert_eq!(key_of(System::Linux, Some("c++"), &[]), first);
        let mut keys = vec![
            first,
            // CXX's further words.
            key_of(System::Linux, Some("c++ -DX"), &[]),
            // The compiler as named, here a link to the same file.
            key_of(System::Linux, Some("g++"), &[]),
            // Another platform: its link and its definitions.
            key_of(System::MacOs, None, &[]),
            key_of(System::Windows, None, &[]),
            // The environment that Visual Studio's compiler runs in.
            key_of(System::Linux, None, &[("INCLUDE", "C:\\VS\\include")]),
        ];
        // The compiler's file replaced.
        fs::write(&compiler, "ab").unwrap();
        keys.push(key_of(System::Linux, None, &[]));
        let _ = fs::remove_dir_all(&dir);
        for (index, key) in keys.iter().enumerate() {
            assert!(!keys[..index].contains(key), "part {}", index);
        }
    }

    #[test]
    fn tells_why_a_compile_failed() {
        let none = |_: &str| None;
        let debian = host(System::Linux, true, None, &none);
        let mac = host(System::MacOs, false, None, &none);
        let old_gcc =
            "g++: error: unrecognized command-line option '-std=c++20'; did you mean '-std=c++2a'?";
        let old_clang = "error: invalid value 'c++20' in '-std=c++20'";
        let full_disk = "/usr/bin/ld: final link failed: No space left on device\ncollect2: error: ld returned 1 exit status\n";
        let cases = [
            (&debian, old_gcc, "the C++ compiler (g++) does not support C++20 (Debian package: g++)"),
            (&mac, old_clang, "the C++ compiler (g++) does not support C++20 (install Xcode's command-line tools: xcode-select --install)"),
            (&debian, "main.cpp:3:1: error: expected ';'\n", "g++ failed: main.cpp:3:1: error: expected ';'"),
            (&debian, full_disk, "g++ failed: /usr/bin/ld: final link failed: No space left on device\ncollect2: error: ld returned 1 exit status"),
            (&debian, " \n", "g++ failed"),
        ];
        for (host, output, said) in cases {
            assert_eq!(failure(host, "g++", output), said, "{}", output);
        }
        // Only missing static libraries make a shared link worth trying.
        let missing_libraries = [
            "/usr/bin/ld: cannot find -lstdc++: No such file or directory",
            "ld.lld: error: unable to find library -lc",
        ];
        assert!(missing_libraries
            .iter()
            .all(|text| static_libraries_missing(text)));
        assert!(!static_libraries_missing(full_disk));
        assert!(!static_libraries_missing(
            "a.o: undefined reference to `main'"
        ));
    }
}
