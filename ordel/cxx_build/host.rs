//! The host's compilers: every decision of the task runner's build that
//! depends on the machine, as pure functions (which compiler, with which
//! arguments, which sources it compiles, what to say when something is
//! missing or failed), and the few looks at the machine they are made from.
//! The tests below cover the hosts the velmora developers use.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::time::UNIX_EPOCH;

use super::{create_dir, keys, store::write_file};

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
    let found = host.locate;
    if let Some(cxx) = host.cxx {
        let mut extra = command_words(cxx);
        if !extra.is_empty() {
            let name = extra.remove(0);
            let compiler = match found(&name) {
                Some(compiler) => compiler,
                None => {
                    let problem = format!("no C++20 compiler, {} (CXX) is missing", name);
                    return Err(missing(host, &problem, "g++"));
                }
            };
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
    for name in ["c++", "g++", "clang++"] {
        if let Some(compiler) = found(name) {
            return Ok(Route::Gnu {
                compiler,
                extra: Vec::new(),
            });
        }
    }
    match host.system {
        System::Windows => Err(format!(
            "no C++20 compiler: Visual Studio's C++ build tools, cl, clang-cl, c++, g++ and clang++ are missing ({})",
            WINDOWS_INSTALL
        )),
        _ => Err(missing(host, "no C++20 compiler, c++ is missing", "g++")),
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
    // -O1: the commands' run times hold within noise, and the first build,
    // which every checkout waits for, takes a tenth less than with -O2;
    // -pipe: no temporary files between the compiler's stages.
    push_words(&mut args, &["-std=c++20", "-O1", "-pipe", "-DNDEBUG"]);
    if host.windows() {
        push_windows_defines(&mut args, "-D");
    }
    args.push(format!("-I{}", src_dir.display()));
    push_words(&mut args, &["-MMD", "-MF"]);
    args.push(path_arg(deps));
    args.push("-c".to_owned());
    args.push(path_arg(source));
    args.push("-o".to_owned());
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
    for object in objects {
        args.push(path_arg(object));
    }
    args.push("-o".to_owned());
    args.push(path_arg(program));
    if static_link {
        args.push("-static".to_owned());
    }
    args
}

/// Whether the program is linked statically: where the platform allows it.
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
    push_words(
        &mut args,
        &[
            "/nologo",
            "/std:c++20",
            "/permissive-",
            "/EHsc",
            "/utf-8",
            "/O2",
            "/DNDEBUG",
        ],
    );
    args.push(format!("/MP{}", jobs.max(1)));
    push_windows_defines(&mut args, "/D");
    args.push(format!("/I{}", src_dir.display()));
    args.push(format!("/Fo{}\\", object_dir.display()));
    args.push(format!("/Fe{}", program.display()));
    for source in sources {
        args.push(path_arg(source));
    }
    push_words(&mut args, &["/link", "kernel32.lib"]);
    args
}

fn push_words(args: &mut Vec<String>, words: &[&str]) {
    for word in words {
        args.push((*word).to_owned());
    }
}

/// windows.h without the min and max macros and the rarely used headers.
fn push_windows_defines(args: &mut Vec<String>, prefix: &str) {
    for name in ["NOMINMAX", "WIN32_LEAN_AND_MEAN"] {
        args.push(format!("{}{}", prefix, name));
    }
}

fn path_arg(path: &Path) -> String {
    path.display().to_string()
}

/// What a failed compiler run comes to: the one line of its known cause (a
/// compiler too old for C++20 refuses the option that asks for it), else,
/// as the task runner says of any child that failed, "{program} failed"
/// and ": " and its output, when it wrote any.
pub fn failure(host: &Host, compiler: &str, output: &str) -> String {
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
    if refused {
        return missing(
            host,
            &format!("the C++ compiler ({}) does not support C++20", compiler),
            "g++",
        );
    }
    match output.trim_end() {
        "" => format!("{} failed", compiler),
        text => format!("{} failed: {}", compiler, text),
    }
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

/// What, besides the sources, shapes every program: the compiler as found
/// (its path, its file's size and time, and what it says of its version),
/// its arguments, the link, the platform; its key, for keys::identity().
/// What the compiler says of itself is asked once per file of the
/// compiler, kept below `memo_dir`, as such a run costs more than the rest
/// of a warm start.
pub fn toolchain(host: &Host, route: &Route, memo_dir: &Path) -> Result<String, String> {
    let (program, extra) = route.compiler();
    let env: &[(String, String)] = match route {
        Route::Msvc { env, .. } => env,
        Route::Gnu { .. } => &[],
    };
    let resolved = fs::canonicalize(program).unwrap_or_else(|_| PathBuf::from(program));
    let mut stamp = String::new();
    if let Ok(file) = fs::metadata(&resolved) {
        let changed = match file.modified().map(|time| time.duration_since(UNIX_EPOCH)) {
            Ok(Ok(since)) => since.as_nanos(),
            _ => 0,
        };
        stamp = format!("{} {}", file.len(), changed);
    }
    let file = format!("{}\n{}\n{}", program, resolved.display(), stamp);
    let memo = memo_dir.join(keys::key(&[file.as_bytes(), lines(extra).as_bytes()]));
    let version = match fs::read(&memo) {
        Ok(version) => version,
        Err(_) => {
            let mut command = Command::new(program);
            command.args(extra).arg("--version").stdin(Stdio::null());
            for (name, value) in env {
                command.env(name, value);
            }
            let output = match command.output() {
                Ok(output) => output,
                Err(error) => return Err(format!("cannot run {}: {}", program, error)),
            };
            let mut version = output.stdout;
            version.extend(output.stderr);
            if create_dir(memo_dir).is_ok() {
                let _ = write_file(&memo, &version);
            }
            version
        }
    };
    let (probe, object, deps) = (Path::new("g.cpp"), Path::new("g.o"), Path::new("g.d"));
    let args = match route {
        Route::Gnu { .. } => gnu_compile_args(host, extra, Path::new("src"), probe, object, deps),
        Route::Msvc { .. } => msvc_args(
            extra,
            Path::new("src"),
            &[],
            Path::new("o"),
            Path::new("e"),
            1,
        ),
    };
    let mut env_lines = String::new();
    for (name, value) in env {
        env_lines.push_str(name);
        env_lines.push('=');
        env_lines.push_str(value);
        env_lines.push('\n');
    }
    let link: &[u8] = if static_link(host) {
        b"static"
    } else {
        b"shared"
    };
    Ok(keys::key(&[
        b"ordel-cxx 3",
        format!("{:?}", host.system).as_bytes(),
        file.as_bytes(),
        &version,
        lines(&args).as_bytes(),
        link,
        env_lines.as_bytes(),
    ]))
}

/// `words`, each on a line of its own.
fn lines(words: &[String]) -> String {
    let mut text = String::new();
    for word in words {
        text.push_str(word);
        text.push('\n');
    }
    text
}

/// The file that the program name `name` stands for: `name` itself when it
/// names a path, else the first match on PATH (with `.exe` on Windows).
pub fn locate(name: &str) -> Option<String> {
    if name.contains(['/', '\\']) {
        return program_file(PathBuf::from(name));
    }
    let path = env::var_os("PATH")?;
    for dir in env::split_paths(&path) {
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
/// is not needed). The search reads the registry and asks the installer, so
/// its result is kept in `memo_dir` for as long as that compiler is there.
#[cfg(windows)]
pub fn visual_studio(memo_dir: &Path, target: &str) -> Option<Found> {
    let memo = memo_dir.join(format!("visual-studio-{}", keys::key(&[target.as_bytes()])));
    if let Ok(text) = fs::read_to_string(&memo) {
        let mut lines = text.lines();
        if let Some(compiler) = lines.next().filter(|path| Path::new(path).is_file()) {
            let env = lines
                .filter_map(|line| line.split_once('='))
                .map(|(name, value)| (name.to_owned(), value.to_owned()))
                .collect();
            return Some(Found {
                compiler: compiler.to_owned(),
                env,
            });
        }
    }
    let tool = cc::windows_registry::find_tool(target, "cl.exe")?;
    let found = Found {
        compiler: tool.path().to_str()?.to_owned(),
        env: tool
            .env()
            .iter()
            .filter_map(|(name, value)| {
                Some((name.to_str()?.to_owned(), value.to_str()?.to_owned()))
            })
            .collect(),
    };
    let lines = found
        .env
        .iter()
        .map(|(name, value)| format!("{}={}", name, value));
    let text: String = std::iter::once(found.compiler.clone())
        .chain(lines)
        .map(|line| line + "\n")
        .collect();
    if create_dir(memo_dir).is_ok() {
        let _ = write_file(&memo, text.as_bytes());
    }
    Some(found)
}

#[cfg(not(windows))]
pub fn visual_studio(_memo_dir: &Path, _target: &str) -> Option<Found> {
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
            Case { system: Windows, debian: false, cxx: Some("\"C:\\Program Files\\LLVM\\bin\\clang-cl.exe\" -m64"), on_path: &["C:\\Program Files\\LLVM\\bin\\clang-cl.exe"], route: Ok(Route::Msvc { compiler: "/bin/C:\\Program Files\\LLVM\\bin\\clang-cl.exe".to_owned(), extra: vec!["-m64".to_owned()], env: Vec::new() }) },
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
        let found = Found {
            compiler: "C:\\VS\\bin\\Hostx64\\x64\\cl.exe".to_owned(),
            env: vec![("INCLUDE".to_owned(), "C:\\VS\\include".to_owned())],
        };
        let mut windows = host(System::Windows, false, None, &on_path);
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
        let linux = host(System::Linux, true, None, &none);
        let windows = host(System::Windows, false, None, &none);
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
                "-O1",
                "-pipe",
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
            gnu_compile_args(&windows, &[], src, source, object, deps)[3..6],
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
        let mac = host(System::MacOs, false, None, &none);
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
            ("sys/process_posix.cpp", true, false),
            ("sys/process_win32.cpp", false, true),
            ("sys/file.h", false, false),
        ];
        for (file, on_posix, on_windows) in cases {
            assert_eq!(compiles(&posix, file), on_posix, "{}", file);
            assert_eq!(compiles(&windows, file), on_windows, "{}", file);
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
