//! Builds the task runner, the C++ program of ordel/src, for one checkout,
//! and finds the build that fits the checkout as it is now. The launcher
//! does this on every `cargo ordel`.
//!
//! Its rooms: `sources` (the sources and their snapshot), `keys` (what a
//! program is kept under, and the warm run's decision), `host` (the host's
//! compilers), `compile` (compiling a snapshot) and `store` (the kept
//! programs and the scratch directories). What is compiled is the snapshot
//! of the sources, read once and written into the build's own directory;
//! every program is kept under a key made from the bytes that went into it.

pub mod host;
pub mod keys;

mod compile;
mod sources;
mod store;

use std::fs::{self, OpenOptions};
use std::io::Write;
use std::path::{Path, PathBuf};

use host::Host;
use store::{kept_programs, mark_used, prune, remove_abandoned_scratch, write_file, Scratch};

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
        let root = fs::canonicalize(parent)
            .map_err(|error| format!("read {}: {}", parent.display(), error))?;
        let name = package_dir.file_name().unwrap_or_default();
        Ok(Checkout {
            package_dir: root.join(name),
            root,
        })
    }

    /// Where the builds for this checkout are kept, below `builds` (a
    /// directory of cargo's); `triple` is the platform they are built for.
    pub fn builds_dir(&self, builds: &Path, triple: &str) -> Result<PathBuf, String> {
        let root = text(&self.root)?;
        let name = keys::key(&[root.as_bytes(), triple.as_bytes()]);
        Ok(builds.join(format!("ordel-cxx-{}", name)))
    }
}

/// What to build, and for what.
pub struct Request<'a> {
    pub checkout: &'a Checkout,
    pub host: &'a Host<'a>,
    /// Where this checkout's builds are kept (Checkout::builds_dir).
    pub builds_dir: PathBuf,
    /// How many compiler runs may run at once, asked only for a build.
    pub jobs: &'a dyn Fn() -> usize,
}

/// The program of `request`'s checkout as its sources are now: a kept one
/// that fits, else built now (which it says on the terminal).
pub fn ensure_built(request: &Request) -> Result<PathBuf, String> {
    let host = request.host;
    let listed = sources::list(&request.checkout.package_dir.join("src"))?;
    let route = host::route(host)?;
    let named_dir = text(&request.checkout.package_dir)?;
    let toolchain = host::toolchain(host, &route, &request.builds_dir.join("compilers"))?;
    let identity = keys::identity(&toolchain, &sources::names(&listed), named_dir);
    let programs = request.builds_dir.join("programs");
    let program_name = format!("ordel{}", host.exe_suffix());
    let kept = kept_programs(&programs, &program_name);
    let stamps = sources::stamps(&listed);

    // Sources whose stamps are those they had when a program was found to
    // fit them need no reading.
    if let Some(name) = keys::fits_by_stamps(&kept, &identity, stamps.as_deref()) {
        mark_used(&programs.join(name));
        return Ok(programs.join(name).join(&program_name));
    }
    let snapshot = sources::read(&listed)?;
    let copy_of = |name: &str| fs::read(programs.join(name).join("sources")).unwrap_or_default();
    if let Some(name) = keys::fits_by_content(&kept, &identity, &snapshot, &copy_of) {
        let dir = programs.join(name);
        keep_stamps(&dir, stamps.as_deref());
        mark_used(&dir);
        return Ok(dir.join(&program_name));
    }

    announce(if kept.is_empty() {
        "building the task runner (the first build takes a few seconds)"
    } else {
        "building the task runner"
    });
    remove_abandoned_scratch(&request.builds_dir);
    let scratch = Scratch::create(&request.builds_dir)?;
    let out = scratch.dir.join("out");
    create_dir(&out)?;
    let job = compile::Job {
        host,
        route: &route,
        snapshot: &snapshot,
        named_dir,
        scratch: &scratch.dir,
        jobs: (request.jobs)(),
    };
    compile::compile_and_link(&job, &out.join(&program_name))?;
    write_file(&out.join("sources"), &keys::sources_copy(&snapshot))?;
    write_file(&out.join("identity"), identity.as_bytes())?;
    create_dir(&programs)?;
    let dir = programs.join(keys::program_key(&identity, &snapshot));
    // Another run may have finished the same build first: its program is
    // as good as this one.
    if fs::rename(&out, &dir).is_err() && !dir.join(&program_name).is_file() {
        return Err(format!(
            "create {}: cannot rename the build into place",
            dir.display()
        ));
    }
    keep_stamps(&dir, stamps.as_deref());
    mark_used(&dir);
    prune(&programs, &program_name);
    Ok(dir.join(program_name))
}

/// Records beside the kept program in `dir` the stamps of the sources it
/// was found to fit, when every one has a stamp; a later run that finds
/// them unchanged reads nothing.
fn keep_stamps(dir: &Path, stamps: Option<&str>) {
    match stamps {
        Some(stamps) => {
            let _ = write_file(&dir.join("stamps"), stamps.as_bytes());
        }
        None => {
            let _ = fs::remove_file(dir.join("stamps"));
        }
    }
}

fn create_dir(dir: &Path) -> Result<(), String> {
    fs::create_dir_all(dir).map_err(|e| format!("create {}: {}", dir.display(), e))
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
