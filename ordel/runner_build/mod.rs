//! Builds the task runner, the C++ program of ordel/src, for one checkout,
//! and finds the build that fits the checkout as it is now. The launcher
//! does this on every `cargo ordel`; the build script only for a launcher
//! that runs under Wine.
//!
//! The sources are read once, and what is compiled is that snapshot,
//! written into the build's own scratch directory: every program and object
//! is kept under a key made from the bytes that went into it. What a key
//! holds is listed in ARCHITECTURE.md ("The cargo route").

pub mod keys;
pub mod plan;
mod store;

use std::collections::{BTreeMap, BTreeSet};
use std::env;
use std::fs::{self, OpenOptions};
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::Mutex;
use std::time::UNIX_EPOCH;

use keys::Snapshot;
use plan::{Host, Route};
use store::{
    kept_objects, kept_programs, link_or_copy, mark_used, place, prune, remove_abandoned_scratch,
    write_file, Scratch,
};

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
    pub fn runner_dir(&self, builds: &Path, triple: &str) -> Result<PathBuf, String> {
        let root = text(&self.root)?;
        let name = keys::key([root.as_bytes(), triple.as_bytes()]);
        Ok(builds.join(format!("ordel-runner-{}", name)))
    }
}

/// What to build, and for what.
pub struct Request<'a> {
    pub checkout: &'a Checkout,
    pub host: &'a Host<'a>,
    /// Where builds are kept (Checkout::runner_dir).
    pub runner_dir: PathBuf,
    /// How many compiler runs may run at once, asked only for a build.
    pub jobs: &'a dyn Fn() -> usize,
}

/// A source as the directory listing shows it: its path below src/, its
/// file, and its stamp (stamp()) when it has one.
struct Listed {
    path: String,
    file: PathBuf,
    stamp: Option<String>,
}

/// Every source below `src_dir` (keys::is_source), links followed: a
/// source reached through a link is read like any other. Entries that are
/// neither files nor directories, and hidden ones such as an editor's lock
/// link, are no part of it; one that cannot be read is named, as is a link
/// that leads back to a directory of the sources.
fn list_sources(src_dir: &Path) -> Result<Vec<Listed>, String> {
    let mut listed = Vec::new();
    let mut dirs = vec![(src_dir.to_owned(), String::new())];
    let mut seen = BTreeSet::new();
    while let Some((dir, prefix)) = dirs.pop() {
        let read_error = |error: std::io::Error| format!("read {}: {}", dir.display(), error);
        if !seen.insert(fs::canonicalize(&dir).map_err(read_error)?) {
            return Err(format!(
                "{} leads to a directory that the sources hold already",
                dir.display()
            ));
        }
        for entry in fs::read_dir(&dir).map_err(read_error)? {
            let entry = entry.map_err(read_error)?;
            let path = entry.path();
            let name = entry.file_name();
            let name = match name.to_str() {
                Some(name) if !name.starts_with('.') => name,
                _ => continue,
            };
            let entry_error = |error: std::io::Error| format!("read {}: {}", path.display(), error);
            let linked = entry.file_type().map_err(entry_error)?.is_symlink();
            let kind = if !linked {
                entry.metadata().map_err(entry_error)?
            } else {
                match fs::metadata(&path) {
                    Ok(kind) => kind,
                    // A link to nothing matters only where a source is missing.
                    Err(error) if keys::is_source(name) => return Err(entry_error(error)),
                    Err(_) => continue,
                }
            };
            if kind.is_dir() {
                dirs.push((path.clone(), format!("{}{}/", prefix, name)));
            } else if kind.is_file() && keys::is_source(name) {
                listed.push(Listed {
                    path: format!("{}{}", prefix, name),
                    file: path,
                    // A link may be pointed elsewhere without a change to
                    // the file it led to: what it leads to is read each time.
                    stamp: if linked { None } else { stamp(&kind) },
                });
            }
        }
    }
    Ok(listed)
}

/// The listed sources, read once: the snapshot that a build compiles.
fn read_sources(listed: &[Listed]) -> Result<Snapshot, String> {
    let mut snapshot = Snapshot::new();
    for source in listed {
        let content = fs::read(&source.file)
            .map_err(|error| format!("read {}: {}", source.file.display(), error))?;
        snapshot.insert(source.path.clone(), content);
    }
    Ok(snapshot)
}

/// What tells a source unchanged without reading it, as a compiler cache's
/// inode cache does: its device, inode, size and times of change. A file
/// changed in the last two seconds has none, as it might change again
/// within the clock's resolution unseen; and the time of a change to the
/// inode (ctime), which no program can set, is what only POSIX systems
/// give, so elsewhere every source is read.
#[cfg(unix)]
fn stamp(file: &fs::Metadata) -> Option<String> {
    use std::os::unix::fs::MetadataExt;
    let now = std::time::SystemTime::now()
        .duration_since(UNIX_EPOCH)
        .ok()?
        .as_secs() as i64;
    if now - file.mtime() < 2 || now - file.ctime() < 2 {
        return None;
    }
    Some(format!(
        "{}:{}:{}:{}.{}:{}.{}",
        file.dev(),
        file.ino(),
        file.size(),
        file.mtime(),
        file.mtime_nsec(),
        file.ctime(),
        file.ctime_nsec()
    ))
}

#[cfg(not(unix))]
fn stamp(_file: &fs::Metadata) -> Option<String> {
    None
}

/// The program of `request`'s checkout as its sources are now: a kept one
/// that fits, else built now (which it says on the terminal).
pub fn ensure_built(request: &Request) -> Result<PathBuf, String> {
    let host = request.host;
    let listed = list_sources(&request.checkout.package_dir.join("src"))?;
    let route = plan::route(host)?;
    let named_dir = match host.target {
        plan::Target::WineWindows => wine_path(&request.checkout.package_dir)?,
        plan::Target::Native => text(&request.checkout.package_dir)?.to_owned(),
    };
    let toolchain = toolchain(request, &route)?;
    // Every source's name counts, so that a header added where an include
    // would find it first (beside the including file) is seen.
    let mut all: Vec<&str> = listed.iter().map(|source| source.path.as_str()).collect();
    all.sort_unstable();
    let names: Vec<&str> = all
        .iter()
        .copied()
        .filter(|path| plan::compiles(host, path))
        .collect();
    let toolchain = keys::key([toolchain.as_bytes(), all.join("\n").as_bytes()]);
    let identity = keys::key([toolchain.as_bytes(), named_dir.as_bytes()]);
    let programs = request.runner_dir.join("programs");
    let program_name = format!("ordel{}", host.exe_suffix());
    let mut kept = kept_programs(&programs);
    let first = kept.is_empty();
    // The newest first: the one that the last run ran, most likely.
    kept.sort_by_key(|(_, _, used)| std::cmp::Reverse(*used));
    kept.retain(|(name, record, _)| {
        keys::same_identity(record, &identity) && programs.join(name).join(&program_name).is_file()
    });
    // Sources whose stamps are those they had when a program was built
    // from them need no reading.
    let stamps: BTreeMap<String, String> = listed
        .iter()
        .filter_map(|source| Some((source.path.clone(), source.stamp.clone()?)))
        .collect();
    for (name, _, _) in &kept {
        let recorded = fs::read_to_string(programs.join(name).join("stamps")).unwrap_or_default();
        if keys::record_fits(&recorded, &stamps) {
            mark_used(&programs.join(name));
            return Ok(programs.join(name).join(&program_name));
        }
    }
    let snapshot = read_sources(&listed)?;
    for (name, _, _) in &kept {
        let dir = programs.join(name);
        if keys::copy_fits(
            &fs::read(dir.join("sources")).unwrap_or_default(),
            &snapshot,
        ) {
            keep_stamps(&dir, &stamps);
            mark_used(&dir);
            return Ok(dir.join(&program_name));
        }
    }

    announce(if first {
        "building the task runner (the first build takes a few seconds)"
    } else {
        "building the task runner"
    });
    remove_abandoned_scratch(&request.runner_dir);
    let keys = keys::content_keys(&snapshot);
    let compiled: Vec<(String, u64)> = names
        .iter()
        .map(|path| ((*path).to_owned(), snapshot[*path].len() as u64))
        .collect();
    let scratch = Scratch::create(&request.runner_dir)?;
    let build = Build {
        request,
        route: &route,
        snapshot: &snapshot,
        keys: &keys,
        toolchain: &toolchain,
        named_dir: &named_dir,
        scratch: &scratch.dir,
    };
    let groups = keys::groups(&compiled, keys::GROUPS);
    let out = scratch.dir.join("out");
    create_dir(&out)?;
    let (objects, inputs) = build.compile_and_link(&groups, &out.join(&program_name))?;
    let record = keys::program_record(&identity, &objects, &keys::inputs_record(&inputs, &keys));
    write_file(
        &out.join("sources"),
        &keys::sources_copy(&inputs, &snapshot),
    )?;
    write_file(&out.join("record"), record.as_bytes())?;
    create_dir(&programs)?;
    let dir = programs.join(keys::key([record.as_bytes()]));
    // Another run may have finished the same build first: its program is
    // as good as this one.
    if fs::rename(&out, &dir).is_err() && !dir.join(&program_name).is_file() {
        return Err(format!(
            "create {}: cannot rename the build into place",
            dir.display()
        ));
    }
    keep_stamps(&dir, &stamps);
    prune(&request.runner_dir);
    Ok(dir.join(program_name))
}

/// Records beside the kept program in `dir` the stamps of the sources it
/// was built from (its copy of them), when every one has a stamp; a later
/// run that finds them unchanged reads nothing.
fn keep_stamps(dir: &Path, stamps: &BTreeMap<String, String>) {
    let copy = fs::read(dir.join("sources")).unwrap_or_default();
    if let Some(record) = keys::stamps_record(&keys::copy_paths(&copy), stamps) {
        let _ = write_file(&dir.join("stamps"), record.as_bytes());
    }
}

/// The compiler as found (its path, its file's size and time, and what it
/// says of its version), its arguments and the platform: what, besides the
/// sources, shapes every object and program.
fn toolchain(request: &Request, route: &Route) -> Result<String, String> {
    let host = request.host;
    let (program, extra) = route.compiler();
    let env = match route {
        Route::Msvc { env, .. } => env.clone(),
        Route::Gnu { .. } => Vec::new(),
    };
    let resolved = fs::canonicalize(program).unwrap_or_else(|_| PathBuf::from(program));
    let stamp = fs::metadata(&resolved)
        .map(|file| {
            let changed = file
                .modified()
                .ok()
                .and_then(|t| t.duration_since(UNIX_EPOCH).ok());
            format!("{} {}", file.len(), changed.unwrap_or_default().as_nanos())
        })
        .unwrap_or_default();
    let file = format!("{}\n{}\n{}", program, resolved.display(), stamp);
    // What the compiler says of itself is asked once per file of the
    // compiler, as such a run costs more than the rest of a warm start.
    let memo = request
        .runner_dir
        .join("compilers")
        .join(keys::key([file.as_bytes(), extra.join("\n").as_bytes()]));
    let version = match fs::read(&memo) {
        Ok(version) => version,
        Err(_) => {
            let output = Command::new(program)
                .args(extra)
                .arg("--version")
                .envs(env.iter().map(|(name, value)| (name, value)))
                .stdin(Stdio::null())
                .output()
                .map_err(|error| format!("cannot run {}: {}", program, error))?;
            let mut version = output.stdout;
            version.extend(output.stderr);
            if create_dir(memo.parent().expect("a memo in a directory")).is_ok() {
                let _ = write_file(&memo, &version);
            }
            version
        }
    };
    let (probe, object, deps) = (Path::new("g.cpp"), Path::new("g.o"), Path::new("g.d"));
    let args = match route {
        Route::Gnu { .. } => {
            plan::gnu_compile_args(host, extra, Path::new("src"), probe, object, deps)
        }
        Route::Msvc { .. } => plan::msvc_args(
            extra,
            Path::new("src"),
            &[],
            Path::new("o"),
            Path::new("e"),
            1,
        ),
    };
    let env: Vec<String> = env
        .iter()
        .map(|(name, value)| format!("{}={}", name, value))
        .collect();
    let link = plan::static_link(host).to_string();
    Ok(keys::key([
        b"ordel-runner 1".as_slice(),
        format!("{:?} {:?}", host.system, host.target).as_bytes(),
        file.as_bytes(),
        &version,
        args.join("\n").as_bytes(),
        link.as_bytes(),
        env.join("\n").as_bytes(),
    ]))
}

/// One build, in its scratch directory.
struct Build<'a> {
    request: &'a Request<'a>,
    route: &'a Route,
    snapshot: &'a Snapshot,
    keys: &'a BTreeMap<String, String>,
    toolchain: &'a str,
    /// The package directory as the program names it.
    named_dir: &'a str,
    scratch: &'a Path,
}

impl Build<'_> {
    /// Compiles the snapshot in `groups` and links `program`; gives the
    /// objects it links (as `{group}/{object}` of the store, where kept) and
    /// the sources that went into it.
    fn compile_and_link(
        &self,
        groups: &[Vec<String>],
        program: &Path,
    ) -> Result<(Vec<String>, BTreeSet<String>), String> {
        let src_dir = self.scratch.join("src");
        for (path, content) in self.snapshot {
            let file = src_dir.join(path);
            create_dir(file.parent().expect("a source in a directory"))?;
            write_file(&file, content)?;
        }
        let mut files = Vec::new();
        for (index, group) in groups.iter().enumerate() {
            let file = self.scratch.join(format!("group-{}.cpp", index));
            write_file(&file, keys::group_text(self.named_dir, group).as_bytes())?;
            files.push(file);
        }
        match self.route {
            Route::Gnu { compiler, extra } => self.gnu(compiler, extra, &src_dir, &files, program),
            Route::Msvc {
                compiler,
                extra,
                env,
            } => {
                let args = plan::msvc_args(
                    extra,
                    &src_dir,
                    &files,
                    self.scratch,
                    program,
                    (self.request.jobs)(),
                );
                succeeded(self.request.host, compiler, run(compiler, &args, env)?)?;
                // cl says nothing of what it read: every source counts.
                Ok((Vec::new(), self.snapshot.keys().cloned().collect()))
            }
        }
    }

    /// The GNU route: each group's object is taken from the store when the
    /// sources it read are as they were, else compiled, at most `jobs` at
    /// once, and kept with the list of what it read.
    fn gnu(
        &self,
        compiler: &str,
        extra: &[String],
        src_dir: &Path,
        files: &[PathBuf],
        program: &Path,
    ) -> Result<(Vec<String>, BTreeSet<String>), String> {
        let host = self.request.host;
        let store = self.request.runner_dir.join("objects");
        let mut objects = vec![String::new(); files.len()];
        let mut inputs = BTreeSet::new();
        let mut pending = Vec::new();
        for (index, file) in files.iter().enumerate() {
            let text = fs::read(file).map_err(|e| format!("read {}: {}", file.display(), e))?;
            let group = keys::key([self.toolchain.as_bytes(), text.as_slice()]);
            let kept = kept_objects(&store.join(&group));
            if let Some(object) = keys::fitting_object(&kept, self.keys) {
                let record = &kept
                    .iter()
                    .find(|(name, _)| name == object)
                    .expect("kept")
                    .1;
                let stored = store.join(&group).join(format!("{}.o", object));
                if link_or_copy(&stored, &file.with_extension("o")).is_ok() {
                    objects[index] = format!("{}/{}", group, object);
                    inputs.extend(
                        record
                            .lines()
                            .filter_map(|l| l.split_once(' '))
                            .map(|(_, p)| p.to_owned()),
                    );
                    continue;
                }
            }
            let args = plan::gnu_compile_args(
                host,
                extra,
                src_dir,
                file,
                &file.with_extension("o"),
                &file.with_extension("d"),
            );
            pending.push((index, group, args));
        }

        // Every compile runs to its end, also after one has failed; each
        // object that compiled is kept for the next build.
        let outcomes = run_all(compiler, &pending, (self.request.jobs)());
        let mut failure = None;
        for ((index, group, _), outcome) in pending.iter().zip(outcomes) {
            let file = &files[*index];
            let kept = outcome
                .and_then(|output| succeeded(host, compiler, output))
                .and_then(|()| self.keep_object(&store, group, file, src_dir));
            match kept {
                Ok((object, read)) => {
                    objects[*index] = format!("{}/{}", group, object);
                    inputs.extend(read);
                }
                Err(error) => {
                    failure.get_or_insert(error);
                }
            }
        }
        if let Some(error) = failure {
            return Err(error);
        }

        let linked: Vec<PathBuf> = files.iter().map(|file| file.with_extension("o")).collect();
        let link = |static_link| {
            let args = plan::gnu_link_args(extra, &linked, program, static_link);
            run(compiler, &args, &[])
        };
        let mut output = link(plan::static_link(host))?;
        if !output.status.success() && plan::static_libraries_missing(&output_text(&output)) {
            output = link(false)?;
        }
        succeeded(host, compiler, output)?;
        Ok((objects, inputs))
    }

    /// Keeps the object just compiled from `file` in the group's store,
    /// named by the sources it read (its dependency file); gives that name
    /// and those sources.
    fn keep_object(
        &self,
        store: &Path,
        group: &str,
        file: &Path,
        src_dir: &Path,
    ) -> Result<(String, BTreeSet<String>), String> {
        let deps_file = file.with_extension("d");
        let deps =
            fs::read(&deps_file).map_err(|e| format!("read {}: {}", deps_file.display(), e))?;
        let paths = keys::depfile_paths(&String::from_utf8_lossy(&deps));
        let read = keys::read_sources(&paths, src_dir, file)?;
        if let Some(unknown) = read.iter().find(|path| !self.keys.contains_key(*path)) {
            return Err(format!(
                "the task runner's sources include {}, which is not one of its .cpp or .h files",
                src_dir.join(unknown).display()
            ));
        }
        let record = keys::inputs_record(&read, self.keys);
        let object = keys::key([record.as_bytes()]);
        // A store that cannot take it only costs the next build its time.
        let dir = store.join(group);
        if create_dir(&dir).is_ok() {
            let stored = dir.join(format!("{}.o", object));
            if place(&file.with_extension("o"), &stored).is_ok() {
                let _ = write_file(&dir.join(format!("{}.deps", object)), record.as_bytes());
            }
        }
        Ok((object, read))
    }
}

/// Runs `program` to its end, its outputs captured in memory (where a full
/// disk cannot cut them short); on Linux it ends with this process, so that
/// a killed build leaves no compiler behind. Fails when it cannot start.
fn run(program: &str, args: &[String], env: &[(String, String)]) -> Result<Output, String> {
    let mut command = Command::new(program);
    command
        .args(args)
        .envs(env.iter().map(|(name, value)| (name, value)))
        .stdin(Stdio::null());
    end_with_parent(&mut command);
    command
        .output()
        .map_err(|e| format!("cannot run {}: {}", program, e))
}

/// Runs the compiles of `pending` (their arguments last), at most `jobs` at
/// once; gives their outputs in the same order.
fn run_all(
    compiler: &str,
    pending: &[(usize, String, Vec<String>)],
    jobs: usize,
) -> Vec<Result<Output, String>> {
    let next = Mutex::new(pending.iter().enumerate());
    // The queue is locked only while a compile is taken from it.
    let take = || next.lock().expect("no panics").next();
    let outcomes = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs.max(1).min(pending.len()) {
            scope.spawn(|| {
                while let Some((at, (_, _, args))) = take() {
                    let outcome = run(compiler, args, &[]);
                    outcomes.lock().expect("no panics").push((at, outcome));
                }
            });
        }
    });
    let mut outcomes = outcomes.into_inner().expect("no panics");
    outcomes.sort_by_key(|(at, _)| *at);
    outcomes.into_iter().map(|(_, outcome)| outcome).collect()
}

#[cfg(target_os = "linux")]
fn end_with_parent(command: &mut Command) {
    use std::os::unix::process::CommandExt;
    extern "C" {
        fn prctl(option: i32, ...) -> i32;
    }
    const PR_SET_PDEATHSIG: i32 = 1;
    const SIGTERM: u64 = 15;
    // SAFETY: prctl is async-signal-safe and touches only the child.
    unsafe {
        command.pre_exec(|| {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            Ok(())
        });
    }
}

#[cfg(not(target_os = "linux"))]
fn end_with_parent(_command: &mut Command) {}

/// What a compiler run wrote, both outputs.
fn output_text(output: &Output) -> String {
    let mut text = String::from_utf8_lossy(&output.stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stderr));
    text
}

/// Success when the compiler run of `output` exited with 0; else its known
/// cause in one line, or what the task runner says of any failed child.
fn succeeded(host: &Host, program: &str, output: Output) -> Result<(), String> {
    if output.status.success() {
        return Ok(());
    }
    Err(plan::failure(host, program, &output_text(&output)))
}

fn create_dir(dir: &Path) -> Result<(), String> {
    fs::create_dir_all(dir).map_err(|e| format!("create {}: {}", dir.display(), e))
}

/// The file that the program name `name` stands for: `name` itself when it
/// names a path, else the first match on PATH (with `.exe` on Windows).
pub fn locate(name: &str) -> Option<String> {
    let candidates: Vec<PathBuf> = if name.contains(['/', '\\']) {
        vec![PathBuf::from(name)]
    } else {
        env::split_paths(&env::var_os("PATH").unwrap_or_default())
            .filter(|dir| !dir.as_os_str().is_empty())
            .map(|dir| dir.join(name))
            .collect()
    };
    candidates.into_iter().find_map(|path| {
        let with_exe = path.with_extension("exe");
        let tries = if cfg!(windows) && path.extension().is_none() {
            vec![with_exe]
        } else {
            vec![path]
        };
        tries
            .into_iter()
            .find(|path| is_program(path))
            .and_then(|path| path.to_str().map(str::to_owned))
    })
}

#[cfg(unix)]
fn is_program(path: &Path) -> bool {
    use std::os::unix::fs::PermissionsExt;
    fs::metadata(path).map_or(false, |file| {
        file.is_file() && file.permissions().mode() & 0o111 != 0
    })
}

#[cfg(not(unix))]
fn is_program(path: &Path) -> bool {
    path.is_file()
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

/// Visual Studio's C++ compiler for `target` and the environment it runs
/// in, where the ecosystem's search finds one (a Developer Command Prompt
/// is not needed). The search reads the registry and asks the installer, so
/// its result is kept in `runner_dir` for as long as that compiler is there.
#[cfg(windows)]
pub fn visual_studio(runner_dir: &Path, target: &str) -> Option<plan::Found> {
    let memo = runner_dir
        .join("compilers")
        .join(format!("visual-studio-{}", keys::key([target.as_bytes()])));
    if let Ok(text) = fs::read_to_string(&memo) {
        let mut lines = text.lines();
        if let Some(compiler) = lines.next().filter(|path| Path::new(path).is_file()) {
            let env = lines
                .filter_map(|line| line.split_once('='))
                .map(|(name, value)| (name.to_owned(), value.to_owned()))
                .collect();
            return Some(plan::Found {
                compiler: compiler.to_owned(),
                env,
            });
        }
    }
    let tool = cc::windows_registry::find_tool(target, "cl.exe")?;
    let found = plan::Found {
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
    if create_dir(memo.parent().expect("a memo in a directory")).is_ok() {
        let _ = write_file(&memo, text.as_bytes());
    }
    Some(found)
}

#[cfg(not(windows))]
pub fn visual_studio(_runner_dir: &Path, _target: &str) -> Option<plan::Found> {
    None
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
