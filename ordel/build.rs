//! Builds the task runner, the C++ program of this directory, with CMake
//! into OUT_DIR and hands its path to the launcher as ORDEL_PROGRAM. A tool
//! that is missing fails the build with one line that names it and its
//! Debian package.

use std::env;
use std::fs::{self, File, OpenOptions};
use std::io::{ErrorKind, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Command, Stdio};

/// The oldest CMake that CMakeLists.txt accepts.
const CMAKE_MINIMUM: (u32, u32) = (3, 20);

/// The cross build that Debian's toolchains make possible.
const WINDOWS_TARGET: &str = "x86_64-pc-windows-gnu";
const MINGW_COMPILER: &str = "x86_64-w64-mingw32-g++-posix";

fn main() {
    match build() {
        Ok(program) => {
            // The task runner is rebuilt only when its sources change.
            for input in ["build.rs", "CMakeLists.txt", "cmake", "src"] {
                println!("cargo:rerun-if-changed={}", input);
            }
            println!("cargo:rustc-env=ORDEL_PROGRAM={}", program);
        }
        Err(message) => {
            eprintln!("ordel: cannot build the task runner: {}", message);
            process::exit(1);
        }
    }
}

/// What the build needs to know about the platform it builds for.
struct Target {
    triple: String,
    /// The toolchain file of a cross build.
    toolchain_file: Option<PathBuf>,
    /// The compiler of a cross build, with its Debian package.
    compiler: Option<(String, &'static str)>,
    exe_suffix: &'static str,
    /// Whether the program runs under Wine, which names host paths its own way.
    under_wine: bool,
}

fn build() -> Result<String, String> {
    let package_dir = PathBuf::from(env_text("CARGO_MANIFEST_DIR")?);
    let out_dir = PathBuf::from(env_text("OUT_DIR")?);
    let target = target(&package_dir)?;
    let build_dir = cmake_dir(&out_dir, &package_dir, &target.triple);
    let program = build_dir.join(format!("ordel{}", target.exe_suffix));

    let configured = ["build.ninja", "Makefile"]
        .iter()
        .any(|file| build_dir.join(file).exists());
    if configured {
        announce("building the task runner");
    } else {
        let generator = check_tools(&target)?;
        announce("building the task runner with CMake (the first build takes a minute or so)");
        configure(&package_dir, &build_dir, &out_dir, &target, generator)?;
    }

    let mut cmake = Command::new("cmake");
    cmake
        .arg("--build")
        .arg(&build_dir)
        .args(["--target", "ordel"]);
    if let Ok(jobs) = env::var("NUM_JOBS") {
        cmake.args(["--parallel", &jobs]);
    }
    let log = out_dir.join("cmake-build.log");
    if !run_logged(cmake, &log)? {
        return Err(format!("CMake failed:\n{}", read_log(&log)));
    }
    if !program.exists() {
        return Err(format!("CMake made no {}", program.display()));
    }
    let path = text(&program)?;
    if target.under_wine {
        wine_path(path)
    } else {
        Ok(path.to_owned())
    }
}

/// The CMake build tree. cargo gives each variant of the build script its
/// own OUT_DIR (one for builds, one for clippy's checks, one per rustc
/// version), and each would build the task runner afresh; they share one
/// tree instead, beside those OUT_DIRs in cargo's directory of build
/// scripts (which cargo locks while it builds), one tree per package
/// directory and target.
fn cmake_dir(out_dir: &Path, package_dir: &Path, triple: &str) -> PathBuf {
    // FNV-1a, for a name that stays the same across Rust versions.
    let mut hash: u64 = 0xcbf2_9ce4_8422_2325;
    for byte in package_dir
        .to_string_lossy()
        .bytes()
        .chain(std::iter::once(0))
        .chain(triple.bytes())
    {
        hash = (hash ^ u64::from(byte)).wrapping_mul(0x100_0000_01b3);
    }
    match out_dir.parent().and_then(Path::parent) {
        Some(scripts_dir) => scripts_dir.join(format!("ordel-cmake-{:016x}", hash)),
        None => out_dir.join("cmake"),
    }
}

fn target(package_dir: &Path) -> Result<Target, String> {
    let host = env_text("HOST")?;
    let target = env_text("TARGET")?;
    let triple = target.clone();
    let windows = env::var("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows");
    let exe_suffix = if windows { ".exe" } else { "" };
    if target == host {
        return Ok(Target {
            triple,
            toolchain_file: None,
            compiler: None,
            exe_suffix,
            under_wine: false,
        });
    }
    if target == WINDOWS_TARGET && !host.contains("windows") {
        return Ok(Target {
            triple,
            toolchain_file: Some(package_dir.join("cmake/mingw-w64-x86_64.cmake")),
            compiler: Some((MINGW_COMPILER.to_owned(), "g++-mingw-w64-x86-64-posix")),
            exe_suffix,
            under_wine: true,
        });
    }
    Err(format!(
        "{} on {} is not set up, only builds for the host and, from Linux, for {}",
        target, host, WINDOWS_TARGET
    ))
}

/// The compiler that CMake picks for a native build: the first word of CXX
/// (the rest are flags), else the first of its usual names that runs.
fn host_compiler() -> String {
    if let Some(cxx) = env::var("CXX")
        .ok()
        .and_then(|cxx| cxx.split_whitespace().next().map(str::to_owned))
    {
        return cxx;
    }
    ["c++", "g++", "clang++"]
        .iter()
        .find(|name| runs(name))
        .map_or("c++", |name| name)
        .to_owned()
}

/// Checks that the tools of a first configure are there; gives the
/// generator to use.
fn check_tools(target: &Target) -> Result<&'static str, String> {
    let version = match Command::new("cmake").arg("--version").output() {
        Ok(output) => String::from_utf8_lossy(&output.stdout).into_owned(),
        Err(error) if error.kind() == ErrorKind::NotFound => {
            return Err(missing("cmake is missing", "cmake"));
        }
        Err(error) => return Err(format!("cannot run cmake: {}", error)),
    };
    if let Some(found) = cmake_version(&version) {
        if found < CMAKE_MINIMUM {
            return Err(missing(
                &format!(
                    "cmake {}.{} is too old, {}.{} or newer is needed",
                    found.0, found.1, CMAKE_MINIMUM.0, CMAKE_MINIMUM.1
                ),
                "cmake",
            ));
        }
    }
    let generator = if runs("ninja") {
        "Ninja"
    } else if cfg!(windows) && runs("mingw32-make") {
        "MinGW Makefiles"
    } else if runs("make") {
        "Unix Makefiles"
    } else {
        return Err(missing("ninja or make is missing", "ninja-build or make"));
    };
    let (compiler, package) = target
        .compiler
        .clone()
        .unwrap_or_else(|| (host_compiler(), "g++"));
    if !runs(&compiler) {
        return Err(missing(
            &format!("no C++20 compiler, {} is missing", compiler),
            package,
        ));
    }
    if target.under_wine && !runs("winepath") {
        return Err(missing("winepath is missing", "wine"));
    }
    Ok(generator)
}

fn configure(
    package_dir: &Path,
    build_dir: &Path,
    out_dir: &Path,
    target: &Target,
    generator: &str,
) -> Result<(), String> {
    let mut cmake = Command::new("cmake");
    cmake
        .arg("-S")
        .arg(package_dir)
        .arg("-B")
        .arg(build_dir)
        .args(["-G", generator])
        .args(["-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"]);
    if let Some(file) = &target.toolchain_file {
        cmake.arg(format!("-DCMAKE_TOOLCHAIN_FILE={}", text(file)?));
    }
    let log = out_dir.join("cmake-configure.log");
    if run_logged(cmake, &log)? {
        return Ok(());
    }
    let output = read_log(&log);
    // A later run configures afresh instead of building a broken tree.
    let _ = fs::remove_dir_all(build_dir);
    let compiler_package = target
        .compiler
        .as_ref()
        .map_or("g++", |compiler| compiler.1);
    Err(diagnose(&output, compiler_package)
        .unwrap_or_else(|| format!("CMake could not configure it:\n{}", output)))
}

/// The one line for a configure failure whose cause is known.
fn diagnose(output: &str, compiler_package: &str) -> Option<String> {
    if output.contains("RAPIDJSON_INCLUDE_DIR") || output.contains("ORDEL_HOST_RAPIDJSON_DIR") {
        return Some(missing(
            "the RapidJSON headers (rapidjson/reader.h) are missing",
            "rapidjson-dev",
        ));
    }
    if output.contains("language dialect \"CXX20\"") {
        let identification = output
            .lines()
            .find_map(|line| line.strip_prefix("-- The CXX compiler identification is "))
            .unwrap_or("unknown");
        return Some(missing(
            &format!(
                "the C++ compiler ({}) does not support C++20",
                identification
            ),
            compiler_package,
        ));
    }
    None
}

/// A problem that installing a Debian package solves.
fn missing(problem: &str, package: &str) -> String {
    format!("{} (Debian package: {})", problem, package)
}

/// The major and minor number of `cmake --version`'s first line.
fn cmake_version(output: &str) -> Option<(u32, u32)> {
    let version = output.lines().next()?.strip_prefix("cmake version ")?;
    let mut numbers = version.split('.').map(|n| n.parse::<u32>().ok());
    Some((numbers.next()??, numbers.next()??))
}

/// Whether `program --version` starts (it need not succeed).
fn runs(program: &str) -> bool {
    Command::new(program)
        .arg("--version")
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .is_ok()
}

/// Runs `command` with both outputs written to `log`; whether it succeeded.
/// Nothing of it reaches cargo's reading of this script's output.
fn run_logged(mut command: Command, log: &Path) -> Result<bool, String> {
    let file = File::create(log).map_err(|e| format!("create {}: {}", log.display(), e))?;
    let copy = file
        .try_clone()
        .map_err(|e| format!("create {}: {}", log.display(), e))?;
    command
        .stdin(Stdio::null())
        .stdout(file)
        .stderr(copy)
        .status()
        .map(|status| status.success())
        .map_err(|e| format!("cannot run cmake: {}", e))
}

fn read_log(log: &Path) -> String {
    String::from_utf8_lossy(&fs::read(log).unwrap_or_default())
        .trim_end()
        .to_owned()
}

/// Tells whoever waits at the terminal what takes the time: cargo keeps a
/// build script's output to itself, and `cargo run -q` shows no progress.
fn announce(message: &str) {
    #[cfg(unix)]
    let terminal = "/dev/tty";
    #[cfg(windows)]
    let terminal = "CONOUT$";
    if let Ok(mut terminal) = OpenOptions::new().write(true).open(terminal) {
        let _ = writeln!(terminal, "ordel: {}", message);
    }
}

/// `path` as Wine names it (drive Z: for the host's files), for a program
/// that runs under Wine.
fn wine_path(path: &str) -> Result<String, String> {
    let output = Command::new("winepath")
        .args(["-w", path])
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .map_err(|e| format!("cannot run winepath: {}", e))?;
    let converted = String::from_utf8_lossy(&output.stdout)
        .trim_end()
        .to_owned();
    if !output.status.success() || converted.is_empty() {
        return Err(format!("winepath -w {} failed", path));
    }
    Ok(converted)
}

fn env_text(name: &str) -> Result<String, String> {
    env::var(name).map_err(|_| format!("{} is not set to valid Unicode", name))
}

fn text(path: &Path) -> Result<&str, String> {
    path.to_str()
        .ok_or_else(|| format!("{} is not valid Unicode", path.display()))
}
