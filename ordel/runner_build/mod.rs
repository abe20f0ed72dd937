//! Builds the task runner, the C++ program of ordel/src, for one checkout,
//! and finds the build that belongs to a checkout. Shared by the build
//! script, which builds it when cargo builds the package, and the launcher,
//! which builds it when cargo handed it a build made for another checkout.
//!
//! A build is kept at `<builds>/ordel-runner-<checkout>/<sources>/ordel`:
//! the checkout's workspace root as the file system resolves it, and the
//! content of the sources it was built from, each named by a hash. So a
//! program found there was built from exactly those sources for exactly
//! that workspace root, whatever cargo copied, moved or reused.

pub mod plan;

use std::collections::hash_map::DefaultHasher;
use std::fs::{self, File, OpenOptions};
use std::hash::Hasher;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::time::{SystemTime, UNIX_EPOCH};

use plan::{Host, Route};

/// The files of the package that a build is made from, below the package
/// directory: what changes the program.
const INPUTS: [&str; 3] = ["src", "build.rs", "runner_build"];

/// A checkout as the build sees it.
pub struct Checkout {
    /// The task runner's package directory, as cargo names it; its parent is
    /// the workspace root that the program is built for.
    pub package_dir: PathBuf,
    /// The workspace root as the file system resolves it (links followed).
    pub root: PathBuf,
    /// The hash of every input's path, size and time of change, in hex:
    /// cheap to take, and what the launcher compares on every run.
    pub stamp: String,
}

/// What of an input file a hash takes in.
#[derive(Clone, Copy)]
enum Take {
    Stamp,
    Content,
}

impl Checkout {
    /// Reads the checkout of `package_dir`: where its root is and the stamp
    /// of its sources.
    pub fn read(package_dir: &Path) -> Result<Checkout, String> {
        let parent = match package_dir.parent() {
            Some(parent) if !parent.as_os_str().is_empty() => parent,
            _ => Path::new("."),
        };
        let root = fs::canonicalize(parent)
            .map_err(|error| format!("read {}: {}", parent.display(), error))?;
        Ok(Checkout {
            package_dir: package_dir.to_owned(),
            root,
            stamp: inputs_hash(package_dir, Take::Stamp)?,
        })
    }

    /// The hash of every input's path and content, in hex, which names a
    /// build: the same sources give the same program.
    pub fn sources(&self) -> Result<String, String> {
        inputs_hash(&self.package_dir, Take::Content)
    }

    /// Where the builds for this checkout are kept, below `builds` (a
    /// directory of cargo's); `triple` is the platform they are built for.
    pub fn runner_dir(&self, builds: &Path, triple: &str) -> PathBuf {
        let mut hasher = DefaultHasher::new();
        hasher.write(self.root.as_os_str().to_string_lossy().as_bytes());
        hasher.write_u8(0);
        hasher.write(triple.as_bytes());
        builds.join(format!("ordel-runner-{:016x}", hasher.finish()))
    }
}

fn inputs_hash(package_dir: &Path, take: Take) -> Result<String, String> {
    let mut hasher = DefaultHasher::new();
    for input in INPUTS {
        let path = package_dir.join(input);
        let metadata =
            fs::metadata(&path).map_err(|error| format!("read {}: {}", path.display(), error))?;
        hash_tree(&path, input, metadata, take, &mut hasher)?;
    }
    Ok(format!("{:016x}", hasher.finish()))
}

/// Hashes the file or directory tree at `path` (named `name` in the hash),
/// its files in the order of their names.
fn hash_tree(
    path: &Path,
    name: &str,
    metadata: fs::Metadata,
    take: Take,
    hasher: &mut DefaultHasher,
) -> Result<(), String> {
    let read_error = |error: std::io::Error| format!("read {}: {}", path.display(), error);
    hasher.write(name.as_bytes());
    hasher.write_u8(0);
    if !metadata.is_dir() {
        match take {
            Take::Stamp => {
                let changed = metadata.modified().map_err(read_error)?;
                let since = changed.duration_since(UNIX_EPOCH).unwrap_or_default();
                hasher.write_u64(metadata.len());
                hasher.write_u128(since.as_nanos());
            }
            Take::Content => {
                let content = fs::read(path).map_err(read_error)?;
                hasher.write_usize(content.len());
                hasher.write(&content);
            }
        }
        return Ok(());
    }
    let mut entries = Vec::new();
    for entry in fs::read_dir(path).map_err(read_error)? {
        let entry = entry.map_err(read_error)?;
        let metadata = if entry.file_type().map_err(read_error)?.is_symlink() {
            fs::metadata(entry.path())
        } else {
            entry.metadata()
        };
        entries.push((entry.file_name(), metadata.map_err(read_error)?));
    }
    entries.sort_by(|a, b| a.0.cmp(&b.0));
    for (entry, metadata) in entries {
        let entry_name = format!("{}/{}", name, entry.to_string_lossy());
        hash_tree(&path.join(&entry), &entry_name, metadata, take, hasher)?;
    }
    Ok(())
}

/// What to build, and for what.
pub struct Request<'a> {
    pub checkout: &'a Checkout,
    /// The checkout's Checkout::sources().
    pub sources: String,
    pub host: &'a Host<'a>,
    /// Where builds are kept (Checkout::runner_dir).
    pub runner_dir: PathBuf,
    /// How many compiler runs may run at once.
    pub jobs: usize,
}

impl Request<'_> {
    /// The program of this request's checkout and sources.
    pub fn program(&self) -> PathBuf {
        self.runner_dir
            .join(&self.sources)
            .join(format!("ordel{}", self.host.exe_suffix()))
    }
}

/// Builds the program of `request` unless it is there already; gives its
/// path. Says on the terminal that it builds. Builds in a directory of its
/// own and renames it into place, so that a build that fails or is stopped
/// leaves nothing that looks finished, and two at once do no harm.
pub fn ensure_built(request: &Request) -> Result<PathBuf, String> {
    let program = request.program();
    if program.exists() {
        return Ok(program);
    }
    let route = plan::route(request.host)?;
    let first = builds(&request.runner_dir).next().is_none();
    announce(match (&route, first) {
        (Route::CMake, true) => {
            "building the task runner with CMake (the first build takes a minute or so)"
        }
        (_, true) => "building the task runner (the first build takes a few seconds)",
        (_, false) => "building the task runner",
    });
    let scratch = request.runner_dir.join(format!(
        "tmp-{}-{}",
        std::process::id(),
        SystemTime::now()
            .duration_since(UNIX_EPOCH)
            .map_or(0, |since| since.as_nanos())
    ));
    create_dir(&scratch)?;
    let built = build(request, &route, &scratch);
    let finished = built.and_then(|built| {
        let dir = program.parent().expect("a program in a directory");
        // Another run may have finished the same build first: its program
        // is as good as this one.
        if fs::rename(&built, dir).is_err() && !program.exists() {
            return Err(format!(
                "create {}: cannot rename the build into place",
                dir.display()
            ));
        }
        Ok(())
    });
    let _ = fs::remove_dir_all(&scratch);
    finished?;
    prune(&request.runner_dir, &request.sources);
    Ok(program)
}

/// The finished builds in `runner_dir`, by the name of their sources.
fn builds(runner_dir: &Path) -> impl Iterator<Item = (String, PathBuf)> {
    fs::read_dir(runner_dir)
        .into_iter()
        .flatten()
        .flatten()
        .filter_map(|entry| {
            let name = entry.file_name().to_string_lossy().into_owned();
            let finished = name.len() == 16 && name.bytes().all(|byte| byte.is_ascii_hexdigit());
            finished.then(|| (name, entry.path()))
        })
}

/// Removes the builds of older sources, which nothing runs any more; a
/// program still running (on Windows) stays until the next build.
fn prune(runner_dir: &Path, keep: &str) {
    for (name, path) in builds(runner_dir) {
        if name != keep {
            let _ = fs::remove_dir_all(path);
        }
    }
}

/// Builds into `scratch` and gives the directory that holds the finished
/// program, to be renamed into place.
fn build(request: &Request, route: &Route, scratch: &Path) -> Result<PathBuf, String> {
    let host = request.host;
    let package_dir = &request.checkout.package_dir;
    let src_dir = package_dir.join("src");
    let out = scratch.join("out");
    create_dir(&out)?;
    let program = out.join(format!("ordel{}", host.exe_suffix()));
    if let Route::CMake = route {
        build_with_cmake(request, &program)?;
        return Ok(out);
    }

    // The package directory as the program names it: a program that runs
    // under Wine sees the host's files under a drive letter.
    let named_dir = match host.target {
        plan::Target::WineWindows => wine_path(package_dir)?,
        plan::Target::Native => text(package_dir)?.to_owned(),
    };
    let tree = read_tree(&src_dir)?;
    let sources: Vec<(String, u64)> = tree
        .keys()
        .filter(|path| plan::compiles(host, path))
        .map(|path| (path.clone(), plan::weight(&tree, path)))
        .collect();
    let groups = plan::groups(&sources, plan::group_count(request.jobs, sources.len()));
    let write_group = |index: usize, group: &[String]| {
        let file = scratch.join(format!("group-{}.cpp", index));
        let text = plan::group_text(&named_dir, group);
        fs::write(&file, &text).map_err(|e| format!("write {}: {}", file.display(), e))?;
        Ok::<_, String>(file)
    };

    match route {
        Route::Gnu { compiler, extra } => {
            let cache = request.runner_dir.join("objects");
            create_dir(&cache)?;
            let identity = compiler_identity(compiler, extra);
            let key_of = |group: &[String]| {
                let text = plan::group_text(&named_dir, group);
                object_key(&identity, host, extra, &src_dir, &text, group, &tree)
            };
            let kept_object = |key: &str| cache.join(format!("{}.o", key));
            // After an edit, a group whose object no longer fits is cut into
            // one run per job, so that it is compiled on every core while
            // the other groups are kept; its parts are kept in turn. A first
            // build, where no group fits, cuts nothing.
            let parts = plan::rebuild_parts(request.jobs);
            let mut fresh = Vec::new();
            let mut stale = Vec::new();
            for group in &groups {
                let key = key_of(group);
                if kept_object(&key).is_file() {
                    fresh.push(vec![(group.clone(), key)]);
                    continue;
                }
                let weighed: Vec<(String, u64)> = sources
                    .iter()
                    .filter(|(path, _)| group.contains(path))
                    .cloned()
                    .collect();
                let pieces: Vec<(Vec<String>, String)> = plan::groups(&weighed, parts)
                    .into_iter()
                    .map(|piece| {
                        let key = key_of(&piece);
                        (piece, key)
                    })
                    .collect();
                if pieces.len() > 1 && pieces.iter().all(|(_, key)| kept_object(key).is_file()) {
                    fresh.push(pieces);
                } else {
                    stale.push(((group.clone(), key), pieces));
                }
            }
            let cut = !fresh.is_empty();
            let mut runs_of: Vec<(Vec<String>, String)> = fresh.into_iter().flatten().collect();
            for (whole, pieces) in stale {
                if cut {
                    runs_of.extend(pieces);
                } else {
                    runs_of.push(whole);
                }
            }
            let mut runs = Vec::new();
            let mut objects = Vec::new();
            let mut kept = Vec::new();
            for (index, (group, key)) in runs_of.iter().enumerate() {
                let file = write_group(index, group)?;
                let object = file.with_extension("o");
                let cached = kept_object(key);
                if link_or_copy(&cached, &object).is_err() {
                    let args = plan::gnu_compile_args(host, extra, &src_dir, &file, &object);
                    let log = file.with_extension("log");
                    runs.push((start(compiler, &args, &log)?, log, object.clone(), cached));
                }
                objects.push(object);
                kept.push(format!("{}.o", key));
            }
            // Every run is waited for, also after one has failed; each
            // object that compiled is kept for the next build.
            let mut failure = None;
            for (child, log, object, cached) in runs {
                match finish(child, compiler, &log, host) {
                    Ok(()) => keep_object(&object, &cached),
                    Err(error) => {
                        failure.get_or_insert(error);
                    }
                }
            }
            if let Some(error) = failure {
                return Err(error);
            }
            let log = scratch.join("link.log");
            let mut result = Ok(());
            for &static_link in plan::link_attempts(host) {
                let args = plan::gnu_link_args(extra, &objects, &program, static_link);
                result = start(compiler, &args, &log)
                    .and_then(|child| finish(child, compiler, &log, host));
                if result.is_ok() {
                    break;
                }
            }
            result?;
            prune_objects(&cache, &kept);
        }
        Route::Msvc { compiler } => {
            let files = (groups.iter().enumerate())
                .map(|(index, group)| write_group(index, group))
                .collect::<Result<Vec<_>, _>>()?;
            let args = plan::msvc_args(&src_dir, &files, scratch, &program);
            let log = scratch.join("cl.log");
            finish(start(compiler, &args, &log)?, compiler, &log, host)?;
        }
        Route::CMake => unreachable!("built above"),
    }
    Ok(out)
}

/// The name under which a group's object is kept: a hash of the compiler
/// (its `identity`), its arguments, the group's text and the path and
/// content of every file of src/ that the group compiles or includes. So a
/// build after an edit compiles only the groups that include the edited
/// file, and never reuses an object whose inputs changed.
fn object_key(
    identity: &str,
    host: &Host,
    extra: &[String],
    src_dir: &Path,
    text: &str,
    group: &[String],
    tree: &plan::Tree,
) -> String {
    let mut hasher = DefaultHasher::new();
    let args = plan::gnu_compile_args(host, extra, src_dir, Path::new("g.cpp"), Path::new("g.o"));
    for word in std::iter::once(identity).chain(args.iter().map(String::as_str)) {
        hasher.write(word.as_bytes());
        hasher.write_u8(0);
    }
    hasher.write(text.as_bytes());
    let mut inputs = plan::included(tree, group.iter().map(String::as_str));
    inputs.extend(group.iter().cloned());
    for path in inputs {
        let content = &tree[&path];
        hasher.write(path.as_bytes());
        hasher.write_usize(content.len());
        hasher.write(content);
    }
    format!("{:016x}", hasher.finish())
}

/// The compiler's name and what it says of its version, so that an upgraded
/// compiler never links with the objects of the one before.
fn compiler_identity(compiler: &str, extra: &[String]) -> String {
    let version = Command::new(compiler)
        .args(extra)
        .arg("--version")
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .map_or_else(|_| Vec::new(), |output| output.stdout);
    format!("{}\n{}", compiler, String::from_utf8_lossy(&version))
}

/// Keeps the freshly compiled `object` as `cached`, for the next build; a
/// cache that cannot take it only costs that build's time.
fn keep_object(object: &Path, cached: &Path) {
    if fs::hard_link(object, cached).is_ok() || cached.exists() {
        return;
    }
    // No hard links here: a copy, renamed into place whole.
    let partial = cached.with_extension(format!("tmp-{}", std::process::id()));
    if fs::copy(object, &partial).is_err() || fs::rename(&partial, cached).is_err() {
        let _ = fs::remove_file(&partial);
    }
}

/// Makes `to` the object `from` (a hard link, else a copy): the build links
/// its own names, which another build's pruning cannot take away.
fn link_or_copy(from: &Path, to: &Path) -> std::io::Result<()> {
    fs::hard_link(from, to).or_else(|_| fs::copy(from, to).map(|_| ()))
}

/// Removes the kept objects other than `keep`, which no build needs now.
fn prune_objects(cache: &Path, keep: &[String]) {
    for entry in fs::read_dir(cache).into_iter().flatten().flatten() {
        let name = entry.file_name().to_string_lossy().into_owned();
        if !keep.contains(&name) {
            let _ = fs::remove_file(entry.path());
        }
    }
}

/// Every file below `src_dir`, by its path there.
fn read_tree(src_dir: &Path) -> Result<plan::Tree, String> {
    let mut tree = plan::Tree::new();
    let mut dirs = vec![(src_dir.to_owned(), String::new())];
    while let Some((dir, prefix)) = dirs.pop() {
        let read_error = |error: std::io::Error| format!("read {}: {}", dir.display(), error);
        for entry in fs::read_dir(&dir).map_err(read_error)? {
            let entry = entry.map_err(read_error)?;
            let name = entry.file_name().to_string_lossy().into_owned();
            let path = entry.path();
            if fs::metadata(&path).map_err(read_error)?.is_dir() {
                dirs.push((path, format!("{}{}/", prefix, name)));
            } else {
                let content =
                    fs::read(&path).map_err(|e| format!("read {}: {}", path.display(), e))?;
                tree.insert(format!("{}{}", prefix, name), content);
            }
        }
    }
    Ok(tree)
}

/// The Visual Studio route: CMake configures a tree of its own beside the
/// builds (kept, so that a rebuild compiles only what changed) and builds
/// the Release program, copied to `program`.
fn build_with_cmake(request: &Request, program: &Path) -> Result<(), String> {
    let tree = request.runner_dir.join("cmake");
    let log = request.runner_dir.join("cmake.log");
    let package_dir = &request.checkout.package_dir;
    if !tree.join("CMakeCache.txt").exists() {
        let mut args: Vec<String> = vec!["-S".into(), text(package_dir)?.into(), "-B".into()];
        args.push(text(&tree)?.into());
        args.push(format!("-DORDEL_PACKAGE_DIR={}", text(package_dir)?));
        args.extend([
            "-DBUILD_TESTING=OFF".to_owned(),
            "-DCMAKE_BUILD_TYPE=Release".to_owned(),
        ]);
        if let Err(error) =
            start("cmake", &args, &log).and_then(|c| finish(c, "cmake", &log, request.host))
        {
            // A later run configures afresh instead of building a broken tree.
            let _ = fs::remove_dir_all(&tree);
            return Err(error);
        }
    }
    let args: Vec<String> = [
        "--build",
        text(&tree)?,
        "--config",
        "Release",
        "--target",
        "ordel",
    ]
    .map(str::to_owned)
    .to_vec();
    finish(start("cmake", &args, &log)?, "cmake", &log, request.host)?;
    let built = tree.join("Release").join("ordel.exe");
    fs::copy(&built, program)
        .map(|_| ())
        .map_err(|e| format!("read {}: {}", built.display(), e))
}

/// Starts `program` with both outputs written to `log`.
fn start(program: &str, args: &[String], log: &Path) -> Result<Child, String> {
    let file = File::create(log).map_err(|e| format!("create {}: {}", log.display(), e))?;
    let copy = file
        .try_clone()
        .map_err(|e| format!("create {}: {}", log.display(), e))?;
    Command::new(program)
        .args(args)
        .stdin(Stdio::null())
        .stdout(file)
        .stderr(copy)
        .spawn()
        .map_err(|e| format!("cannot run {}: {}", program, e))
}

/// Waits for `child`; a failure is its known cause in one line, else the
/// program's name and its output.
fn finish(mut child: Child, program: &str, log: &Path, host: &Host) -> Result<(), String> {
    let status = child
        .wait()
        .map_err(|e| format!("cannot run {}: {}", program, e))?;
    if status.success() {
        return Ok(());
    }
    let output = String::from_utf8_lossy(&fs::read(log).unwrap_or_default())
        .trim_end()
        .to_owned();
    Err(plan::diagnose(host, program, &output)
        .unwrap_or_else(|| format!("{} failed:\n{}", program, output)))
}

fn create_dir(dir: &Path) -> Result<(), String> {
    fs::create_dir_all(dir).map_err(|e| format!("create {}: {}", dir.display(), e))
}

/// Whether `program` can be started from PATH (`--version` need not succeed).
pub fn finds(program: &str) -> bool {
    Command::new(program)
        .arg("--version")
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .is_ok()
}

/// The system that this program was compiled for, which builds the task
/// runner.
pub fn system() -> plan::System {
    if cfg!(target_os = "linux") {
        plan::System::Linux
    } else if cfg!(target_os = "macos") {
        plan::System::MacOs
    } else if cfg!(windows) {
        plan::System::Windows
    } else {
        plan::System::Unix
    }
}

/// Whether this machine is a Debian one (or derived from it).
pub fn debian() -> bool {
    Path::new("/etc/debian_version").exists()
}

/// Tells whoever waits at the terminal what takes the time: cargo keeps a
/// build script's output to itself, `cargo run -q` shows no progress, and
/// the launcher's standard error belongs to the task runner.
pub fn announce(message: &str) {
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
pub fn wine_path(path: &Path) -> Result<String, String> {
    let path = text(path)?;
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

pub fn text(path: &Path) -> Result<&str, String> {
    path.to_str()
        .ok_or_else(|| format!("{} is not valid Unicode", path.display()))
}
