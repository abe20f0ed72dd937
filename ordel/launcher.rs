//! `cargo ordel`: runs the task runner built for this checkout, with this
//! program's arguments unchanged, its standard streams and its exit status.

#[path = "runner_build/mod.rs"]
mod runner_build;

use std::env;
use std::path::{Path, PathBuf};
use std::process::{self, Command};

use runner_build::plan::{Host, Target};
use runner_build::{Checkout, Request};

// What the build script built, in the same run: the program, the package
// directory and workspace root it was built for, and the stamp of its
// sources.
const PROGRAM: &str = env!("ORDEL_PROGRAM");
const PACKAGE_DIR: &str = env!("ORDEL_PACKAGE_DIR");
const ROOT: &str = env!("ORDEL_ROOT");
const STAMP: &str = env!("ORDEL_STAMP");
const TARGET: &str = env!("ORDEL_TARGET");
const UNDER_WINE: &str = env!("ORDEL_UNDER_WINE");

fn main() {
    let program = match program() {
        Ok(program) => program,
        Err(message) => {
            eprintln!("ordel: {}", message);
            process::exit(1);
        }
    };
    let mut command = Command::new(&program);
    command.args(env::args_os().skip(1));
    let error = run(command);
    eprintln!("ordel: cannot start {}: {}", program.display(), error);
    process::exit(1);
}

/// The task runner of the checkout that cargo runs this launcher in.
///
/// cargo reuses a build of this package on its own terms: a copy of a
/// checkout that kept its target directory, a moved checkout and checkouts
/// that share a target directory all get a build made for another checkout
/// (and with it the program that judges that checkout). So the launcher
/// takes the build script's program only when it was built for this
/// workspace root from sources that look as they do now (their stamp), and
/// otherwise runs, or first builds, the checkout's own build beside itself,
/// found by the content of its sources.
fn program() -> Result<PathBuf, String> {
    // cargo names the package directory of the program it runs; started by
    // hand, the launcher serves the checkout it was built in.
    let package_dir =
        env::var_os("CARGO_MANIFEST_DIR").map_or_else(|| PathBuf::from(PACKAGE_DIR), PathBuf::from);
    if UNDER_WINE == "true" {
        return under_wine(&package_dir);
    }
    let checkout = Checkout::read(&package_dir)
        .map_err(|error| format!("cannot read the task runner's sources: {}", error))?;
    if checkout.root == Path::new(ROOT) && checkout.stamp == STAMP && Path::new(PROGRAM).exists() {
        return Ok(PathBuf::from(PROGRAM));
    }
    let launcher = env::current_exe()
        .map_err(|error| format!("cannot find the launcher's own path: {}", error))?;
    let builds = launcher
        .parent()
        .unwrap_or_else(|| Path::new("."))
        .join("build");
    let cxx = env::var("CXX").ok();
    let finds = runner_build::finds;
    let host = Host {
        system: runner_build::system(),
        target: Target::Native,
        debian: runner_build::debian(),
        cxx: cxx.as_deref(),
        finds: &finds,
    };
    let request = Request {
        sources: checkout
            .sources()
            .map_err(|error| format!("cannot read the task runner's sources: {}", error))?,
        runner_dir: checkout.runner_dir(&builds, TARGET),
        checkout: &checkout,
        host: &host,
        jobs: std::thread::available_parallelism().map_or(1, usize::from),
    };
    runner_build::ensure_built(&request)
        .map_err(|error| format!("cannot build the task runner: {}", error))
}

/// A launcher that runs under Wine cannot build, its compilers being the
/// host's: it runs the build script's program only for the package
/// directory that it was built for.
fn under_wine(package_dir: &Path) -> Result<PathBuf, String> {
    if package_dir == Path::new(PACKAGE_DIR) {
        return Ok(PathBuf::from(PROGRAM));
    }
    Err(format!(
        "cargo ran the task runner built for {}, not for {}; `touch {}` makes cargo build this one",
        PACKAGE_DIR,
        package_dir.display(),
        shell_quoted(&format!("{}/build.rs", package_dir.display()))
    ))
}

/// `path` as a POSIX shell reads it back unchanged: in single quotes, each
/// single quote of the path closed, escaped and reopened.
fn shell_quoted(path: &str) -> String {
    format!("'{}'", path.replace('\'', "'\\''"))
}

/// Replaces this process with the task runner, so that signals and the exit
/// status reach the caller untouched; returns only when that fails.
#[cfg(unix)]
fn run(mut command: Command) -> std::io::Error {
    use std::os::unix::process::CommandExt;
    command.exec()
}

/// Windows has no exec: waits for the task runner and exits with its code,
/// leaving Ctrl+C to it (the whole console receives the event).
#[cfg(windows)]
fn run(mut command: Command) -> std::io::Error {
    #[link(name = "kernel32")]
    extern "system" {
        fn SetConsoleCtrlHandler(
            handler: Option<unsafe extern "system" fn(u32) -> i32>,
            add: i32,
        ) -> i32;
    }
    unsafe extern "system" fn ignore(_event: u32) -> i32 {
        1
    }
    // SAFETY: registers a handler that touches nothing.
    unsafe {
        SetConsoleCtrlHandler(Some(ignore), 1);
    }
    match command.status() {
        Ok(status) => process::exit(status.code().unwrap_or(1)),
        Err(error) => error,
    }
}

#[cfg(test)]
mod tests {
    #[test]
    fn quotes_for_the_shell() {
        assert_eq!(
            super::shell_quoted("/path with space/it's"),
            "'/path with space/it'\\''s'"
        );
    }
}
