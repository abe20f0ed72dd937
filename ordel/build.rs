//! Tells the launcher the platform it is built for. The launcher builds the
//! task runner when it first runs; only a launcher that runs under Wine
//! (the `under-wine` feature, which the tests of the Windows build use)
//! cannot, so for it this script builds the task runner with MinGW-w64.

// Shared with the launcher, which uses the whole of it.
#[cfg(feature = "under-wine")]
#[allow(dead_code)]
#[path = "cxx_build/mod.rs"]
mod cxx_build;

use std::env;

fn main() {
    let target = env::var("TARGET").unwrap_or_default();
    println!("cargo:rustc-env=ORDEL_TARGET={}", target);
    println!("cargo:rerun-if-changed=build.rs");
    #[cfg(feature = "under-wine")]
    if let Err(message) = under_wine::build(&target) {
        eprintln!("ordel: cannot build the task runner: {}", message);
        std::process::exit(1);
    }
}

#[cfg(feature = "under-wine")]
mod under_wine {
    use super::cxx_build::{self, host, Checkout, Request};
    use std::env;
    use std::path::{Path, PathBuf};

    pub fn build(target: &str) -> Result<(), String> {
        for input in ["cxx_build", "src"] {
            println!("cargo:rerun-if-changed={}", input);
        }
        // Only the Windows build made on Linux runs under Wine.
        if target != "x86_64-pc-windows-gnu" || !cfg!(target_os = "linux") {
            return Ok(());
        }
        let package_dir = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap_or_default());
        let out_dir = PathBuf::from(env::var("OUT_DIR").unwrap_or_default());
        let host = host::Host {
            system: host::System::Linux,
            target: host::Target::WineWindows,
            debian: host::debian(),
            cxx: None,
            locate: &host::locate,
            visual_studio: None,
        };
        let checkout = Checkout::read(&package_dir)?;
        let request = Request {
            builds_dir: checkout
                .builds_dir(out_dir.parent().unwrap_or_else(|| Path::new(".")), target)?,
            checkout: &checkout,
            host: &host,
            jobs: &|| {
                env::var("NUM_JOBS")
                    .ok()
                    .and_then(|jobs| jobs.parse().ok())
                    .unwrap_or(1)
            },
        };
        let program = cxx_build::ensure_built(&request)?;
        println!(
            "cargo:rustc-env=ORDEL_PROGRAM={}",
            cxx_build::wine_path(&program)?
        );
        println!(
            "cargo:rustc-env=ORDEL_PACKAGE_DIR={}",
            cxx_build::text(&package_dir)?
        );
        Ok(())
    }
}
