//! Builds the task runner, the C++ program of ordel/src, for one checkout,
//! and finds the build that fits the checkout as it is now. The launcher
//! does this on every `cargo ordel`.
//!
//! Its rooms: `sources` (the sources, their stamps and their snapshot),
//! `host` (the host's compilers, their options and what the toolchain's key
//! holds), `compile` (compiling a snapshot) and `store` (the kept programs).
//! What is compiled is the snapshot of the sources, read once; every
//! program is kept under a key of all the bytes that went into it.

pub mod host;
pub mod store;

mod compile;
mod sources;

use std::collections::hash_map::DefaultHasher;
use std::fs::OpenOptions;
use std::hash::Hasher;
use std::io::Write;
use std::path::{Path, PathBuf};

use host::Host;
use store::Store;

/// A checkout as the build sees it.
pub struct Checkout {
    /// The task runner's package directory with its parent resolved (links
    /// followed): the directory that the program is built for.
    pub package_dir: PathBuf,
    /// Its parent, the workspace root.
    pub root: PathBuf,
}

impl Checkout {
    /// The checkout of the package directory `package_dir`, as cargo names it.
    pub fn read(package_dir: &Path) -> Result<Checkout, String> {
        let parent = match package_dir.parent() {
            Some(parent) if !parent.as_os_str().is_empty() => parent,
            _ => Path::new("."),
        };
        let root = std::fs::canonicalize(parent)
            .map_err(|error| format!("read {}: {}", parent.display(), error))?;
        let name = package_dir.file_name().unwrap_or_default();
        Ok(Checkout {
            package_dir: root.join(name),
            root,
        })
    }

    /// The checkout's build directory, where its programs for the platform
    /// `target` are built and kept, below `cargo_builds` (the `build/`
    /// directory of cargo's profile).
    pub fn build_dir(&self, cargo_builds: &Path, target: &str) -> Result<PathBuf, String> {
        let root = text(&self.root)?;
        let name = key(&[root.as_bytes(), target.as_bytes()]);
        Ok(cargo_builds.join(format!("ordel-cxx-{}", name)))
    }
}

/// What to build, and for what.
pub struct Request<'a> {
    pub checkout: &'a Checkout,
    pub host: &'a Host<'a>,
    /// How many compiler runs may run at once, asked only for a build.
    pub jobs: &'a dyn Fn() -> usize,
    /// The time now, in seconds since 1970: a source changed less than two
    /// seconds before has no stamp.
    pub now: i64,
}

/// The program of `request`'s checkout as its sources are now: a kept one
/// that fits, else built now (which it says on the terminal).
pub fn ensure_built(request: &Request, store: &mut dyn Store) -> Result<PathBuf, String> {
    let host = request.host;
    let package_dir = text(&request.checkout.package_dir)?;
    let listed = sources::list(&request.checkout.package_dir.join("src"), request.now)?;
    let route = host::route(host)?;
    let toolchain = host::toolchain_key(host, &route);
    // Sources whose stamps are those they had when a program was last
    // found to fit them need no reading.
    let stamps = sources::stamps(&listed).map(|stamps| {
        key(&[
            toolchain.as_bytes(),
            package_dir.as_bytes(),
            stamps.as_bytes(),
        ])
    });
    if let Some(stamps) = &stamps {
        if let Some(program) = store.fitting(stamps) {
            return Ok(program);
        }
    }
    let snapshot = sources::read(&listed)?;
    // All that the program is compiled from: the toolchain, the package
    // directory baked in, and every source by its path (so that a header
    // added where an include finds it first counts) and bytes. The groups
    // follow from these.
    let mut parts: Vec<&[u8]> = vec![toolchain.as_bytes(), package_dir.as_bytes()];
    for (path, content) in &snapshot {
        parts.push(path.as_bytes());
        parts.push(content);
    }
    let program_key = key(&parts);
    if let Some(program) = store.kept(&program_key, stamps.as_deref()) {
        return Ok(program);
    }

    announce(if store.is_empty() {
        "building the task runner (the first build takes a few seconds)"
    } else {
        "building the task runner"
    });
    let job = compile::Job {
        host,
        route: &route,
        snapshot: &snapshot,
        groups: &compile::groups(host, package_dir, &snapshot),
        package_dir,
        jobs: (request.jobs)(),
    };
    store.build(&program_key, stamps.as_deref(), &mut |work, program| {
        compile::compile_and_link(&job, work, program)
    })
}

/// A 128-bit hash of `parts`, each ended so that no two lists run
/// together, as 32 hex digits: the names of checkouts' build directories
/// and of programs. Two 64-bit SipHashes (Rust's `DefaultHasher`), the
/// second of the parts after a byte of its own.
pub fn key(parts: &[&[u8]]) -> String {
    let mut halves = [DefaultHasher::new(), DefaultHasher::new()];
    halves[1].write_u8(1);
    for half in &mut halves {
        for part in parts {
            half.write_usize(part.len());
            half.write(part);
        }
    }
    format!("{:016x}{:016x}", halves[0].finish(), halves[1].finish())
}

/// Tells whoever waits at the terminal what takes the time: `cargo run -q`
/// shows no progress, and the launcher's standard error belongs to the
/// task runner.
pub fn announce(message: &str) {
    #[cfg(windows)]
    let terminal = "CONOUT$";
    #[cfg(not(windows))]
    let terminal = "/dev/tty";
    if let Ok(mut terminal) = OpenOptions::new().write(true).open(terminal) {
        let _ = writeln!(terminal, "ordel: {}", message);
    }
}

pub fn text(path: &Path) -> Result<&str, String> {
    path.to_str()
        .ok_or_else(|| format!("{} is not valid Unicode", path.display()))
}

fn create_dir(dir: &Path) -> Result<(), String> {
    std::fs::create_dir_all(dir).map_err(|e| format!("create {}: {}", dir.display(), e))
}

#[cfg(test)]
mod tests;
