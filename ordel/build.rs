//! Builds the task runner, the C++ program of src/, with the machine's C++
//! compiler (runner_build/) and tells the launcher which program it built
//! and for which checkout. A tool that is missing fails the build with one
//! line that says how to get it.

#[path = "runner_build/mod.rs"]
mod runner_build;

use std::env;
use std::path::{Path, PathBuf};
use std::process;

use runner_build::plan::{Host, Target};
use runner_build::{Checkout, Request};

/// The cross build that Debian's toolchains make possible.
const WINDOWS_TARGET: &str = "x86_64-pc-windows-gnu";

fn main() {
    if let Err(message) = build() {
        eprintln!("ordel: cannot build the task runner: {}", message);
        process::exit(1);
    }
    // The task runner is rebuilt when its sources change; the launcher
    // checks that cargo hands it the build of its own checkout.
    for input in ["build.rs", "runner_build", "src"] {
        println!("cargo:rerun-if-changed={}", input);
    }
    println!("cargo:rerun-if-env-changed=CXX");
}

fn build() -> Result<(), String> {
    let package_dir = PathBuf::from(env_text("CARGO_MANIFEST_DIR")?);
    let out_dir = PathBuf::from(env_text("OUT_DIR")?);
    let triple = env_text("TARGET")?;
    let target = target(&triple)?;
    let cxx = env::var("CXX").ok();
    let finds = runner_build::finds;
    let host = Host {
        system: runner_build::system(),
        target,
        debian: runner_build::debian(),
        cxx: cxx.as_deref(),
        finds: &finds,
    };
    let checkout = Checkout::read(&package_dir)?;
    let request = Request {
        sources: checkout.sources()?,
        runner_dir: checkout.runner_dir(&builds_dir(&out_dir), &triple),
        checkout: &checkout,
        host: &host,
        jobs: env::var("NUM_JOBS")
            .ok()
            .and_then(|jobs| jobs.parse().ok())
            .unwrap_or(1),
    };
    let program = runner_build::ensure_built(&request)?;
    let program = match target {
        Target::WineWindows => runner_build::wine_path(&program)?,
        Target::Native => runner_build::text(&program)?.to_owned(),
    };
    println!("cargo:rustc-env=ORDEL_PROGRAM={}", program);
    println!(
        "cargo:rustc-env=ORDEL_PACKAGE_DIR={}",
        runner_build::text(&package_dir)?
    );
    println!(
        "cargo:rustc-env=ORDEL_ROOT={}",
        runner_build::text(&checkout.root)?
    );
    println!("cargo:rustc-env=ORDEL_STAMP={}", checkout.stamp);
    println!("cargo:rustc-env=ORDEL_TARGET={}", triple);
    println!(
        "cargo:rustc-env=ORDEL_UNDER_WINE={}",
        target == Target::WineWindows
    );
    Ok(())
}

/// Where builds are kept: cargo's directory of build scripts, beside the
/// OUT_DIRs that it gives each variant of this script (one for builds, one
/// for clippy's checks, one per rustc version), which all share the builds.
/// The launcher finds the same directory beside itself.
fn builds_dir(out_dir: &Path) -> PathBuf {
    out_dir
        .parent()
        .and_then(Path::parent)
        .map_or_else(|| out_dir.to_owned(), Path::to_owned)
}

fn target(triple: &str) -> Result<Target, String> {
    let host = env_text("HOST")?;
    if triple == host {
        return Ok(Target::Native);
    }
    if triple == WINDOWS_TARGET && cfg!(target_os = "linux") {
        return Ok(Target::WineWindows);
    }
    Err(format!(
        "{} on {} is not set up, only builds for the host and, from Linux, for {}",
        triple, host, WINDOWS_TARGET
    ))
}

/// The value of the environment variable `name`, which must be Unicode.
fn env_text(name: &str) -> Result<String, String> {
    env::var(name).map_err(|_| format!("{} is not set to valid Unicode", name))
}
