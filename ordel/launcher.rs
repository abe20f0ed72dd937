//! `cargo ordel`: runs the task runner that build.rs built, with this
//! program's arguments unchanged, its standard streams and its exit status.

use std::env;
use std::path::Path;
use std::process::{self, Command};

/// The task runner built for this package, fixed when the launcher is built.
const PROGRAM: &str = env!("ORDEL_PROGRAM");
/// The package directory that it was built for.
const PACKAGE_DIR: &str = env!("CARGO_MANIFEST_DIR");

fn main() {
    // cargo tells the program it runs which package directory that is. Two
    // checkouts that share a target directory share cargo's build of this
    // package, and cargo rebuilds it only for sources newer than that build:
    // the task runner of the other checkout would judge the wrong tree.
    if let Some(dir) = env::var_os("CARGO_MANIFEST_DIR") {
        if dir != PACKAGE_DIR {
            let dir = Path::new(&dir);
            eprintln!(
                "ordel: cargo ran the ordel built for {}, not the one of {} (the two share a target directory); `touch {}` makes cargo build this one again",
                PACKAGE_DIR,
                dir.display(),
                dir.join("build.rs").display()
            );
            process::exit(1);
        }
    }
    let mut command = Command::new(PROGRAM);
    command.args(env::args_os().skip(1));
    let error = run(command);
    eprintln!("ordel: cannot start {}: {}", PROGRAM, error);
    process::exit(1);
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
