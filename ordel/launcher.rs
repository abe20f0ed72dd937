//! `cargo ordel`: runs the task runner of the checkout that cargo runs this
//! launcher in, built from that checkout's sources as they are now (and
//! built first when no kept build fits), with this program's arguments
//! unchanged, its standard streams and its exit status.

#[path = "cxx_build/mod.rs"]
mod cxx_build;

use std::env;
use std::path::{Path, PathBuf};
use std::process::{self, Command};
use std::time::{SystemTime, UNIX_EPOCH};

use cxx_build::host::{self, Host};
use cxx_build::{store, Checkout, Request};

/// The platform this launcher is built for, which the task runner is built
/// for too: the architecture and the OS, or under MSVC the target triple,
/// by which Visual Studio's compilers are looked up.
#[cfg(all(windows, target_env = "msvc"))]
const TARGET_ABI: &str = "pc-windows-msvc";
#[cfg(not(all(windows, target_env = "msvc")))]
const TARGET_ABI: &str = env::consts::OS;

fn target() -> String {
    format!("{}-{}", env::consts::ARCH, TARGET_ABI)
}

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

/// The task runner of the checkout whose package directory cargo names
/// (cargo may hand one build of this launcher to several checkouts: copies,
/// moves, a shared target directory); started by hand, the launcher serves
/// the checkout it was built in.
fn program() -> Result<PathBuf, String> {
    let package_dir = env::var_os("CARGO_MANIFEST_DIR")
        .map_or_else(|| PathBuf::from(env!("CARGO_MANIFEST_DIR")), PathBuf::from);
    if cfg!(feature = "under-wine") {
        return under_wine(&package_dir);
    }
    let checkout = Checkout::read(&package_dir)
        .map_err(|error| format!("cannot read the task runner's sources: {}", error))?;
    let launcher = env::current_exe()
        .map_err(|error| format!("cannot find the launcher's own path: {}", error))?;
    let cargo_builds = launcher
        .parent()
        .unwrap_or_else(|| Path::new("."))
        .join("build");
    let target = target();
    let cxx = env::var("CXX").ok();
    let host = Host {
        system: host::system(),
        debian: host::debian(),
        cxx: cxx.as_deref(),
        locate: &host::locate,
        visual_studio: host::visual_studio(&target),
    };
    let mut store = store::Dir {
        dir: checkout.build_dir(&cargo_builds, &target)?,
        program_name: format!("ordel{}", host.exe_suffix()),
    };
    let now = SystemTime::now()
        .duration_since(UNIX_EPOCH)
        .map_or(0, |since| since.as_secs() as i64);
    let request = Request {
        checkout: &checkout,
        host: &host,
        jobs: &|| std::thread::available_parallelism().map_or(1, usize::from),
        now,
    };
    cxx_build::ensure_built(&request, &mut store)
        .map_err(|error| format!("cannot build the task runner: {}", error))
}

/// A launcher that runs under Wine cannot build, its compilers being the
/// host's: it runs the task runner named when it was compiled, only for the
/// package directory named with it.
fn under_wine(package_dir: &Path) -> Result<PathBuf, String> {
    let (built_for, program) = match (
        option_env!("ORDEL_WINE_PACKAGE_DIR"),
        option_env!("ORDEL_WINE_PROGRAM"),
    ) {
        (Some(built_for), Some(program)) => (built_for, program),
        _ => return Err("this launcher was built without its task runner".to_owned()),
    };
    if package_dir == Path::new(built_for) {
        return Ok(PathBuf::from(program));
    }
    Err(format!(
        "this launcher runs the task runner built for {}, not for {}",
        built_for,
        package_dir.display()
    ))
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

/// A platform without processes (such as the browser's) cannot run it.
#[cfg(not(any(unix, windows)))]
fn run(command: Command) -> std::io::Error {
    std::io::Error::new(
        std::io::ErrorKind::Unsupported,
        format!("{:?}: no processes on this platform", command),
    )
}
