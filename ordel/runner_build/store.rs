//! The store of a checkout's builds, below its runner directory: the kept
//! programs and objects, their pruning, and the scratch directories that
//! builds work in.

use std::collections::BTreeSet;
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use super::{create_dir, keys};

/// The kept programs below `programs`: name, record, and the time it was
/// last run (mark_used()) or else built.
pub fn kept_programs(programs: &Path) -> Vec<(String, String, u128)> {
    let mut kept = Vec::new();
    for entry in fs::read_dir(programs).into_iter().flatten().flatten() {
        let record = entry.path().join("record");
        let used = fs::metadata(entry.path().join("used")).or_else(|_| fs::metadata(&record));
        if let (Ok(text), Ok(file)) = (fs::read_to_string(&record), used) {
            let age = file
                .modified()
                .ok()
                .and_then(|time| time.duration_since(UNIX_EPOCH).ok())
                .map_or(0, |since| since.as_nanos());
            kept.push((entry.file_name().to_string_lossy().into_owned(), text, age));
        }
    }
    kept
}

/// Marks the kept program in `dir` as run now, so that pruning takes the
/// programs run longest ago first (a branch switched back and forth keeps
/// both of its programs).
pub fn mark_used(dir: &Path) {
    let _ = File::create(dir.join("used"));
}

/// The kept objects of one group: name and the record of what it read.
pub fn kept_objects(dir: &Path) -> Vec<(String, String)> {
    let mut kept = Vec::new();
    for entry in fs::read_dir(dir).into_iter().flatten().flatten() {
        let path = entry.path();
        if path.extension().map_or(false, |ext| ext == "deps") {
            if let (Some(name), Ok(record)) = (path.file_stem(), fs::read_to_string(&path)) {
                kept.push((name.to_string_lossy().into_owned(), record));
            }
        }
    }
    kept
}

/// Keeps the newest programs (keys::KEPT_PROGRAMS) and the objects they
/// link; removes the rest. A program still running (on Windows) stays until
/// a later build.
pub fn prune(runner_dir: &Path) {
    let programs = runner_dir.join("programs");
    let kept = kept_programs(&programs);
    let ages = kept
        .iter()
        .map(|(name, _, age)| (name.clone(), *age))
        .collect();
    let gone = keys::programs_to_prune(ages);
    let mut linked = BTreeSet::new();
    for (name, record, _) in &kept {
        if gone.contains(name) {
            let _ = fs::remove_dir_all(programs.join(name));
        } else {
            linked.extend(keys::record_objects(record).map(str::to_owned));
        }
    }
    let store = runner_dir.join("objects");
    for group in fs::read_dir(&store).into_iter().flatten().flatten() {
        let group_name = group.file_name().to_string_lossy().into_owned();
        for object in fs::read_dir(group.path()).into_iter().flatten().flatten() {
            let path = object.path();
            let stem = path
                .file_stem()
                .map(|stem| stem.to_string_lossy().into_owned());
            if !stem.map_or(false, |stem| {
                linked.contains(&format!("{}/{}", group_name, stem))
            }) {
                let _ = fs::remove_file(&path);
            }
        }
        let _ = fs::remove_dir(group.path());
    }
}

/// A build's own directory below the runner directory, with a lock file
/// in it that the build holds while it runs, so that a later build can tell
/// a killed build's directory from a running one's. Removed when dropped.
pub struct Scratch {
    pub dir: PathBuf,
    _lock: File,
}

impl Scratch {
    /// The checkout's one build directory, `work`, emptied, so that every
    /// build compiles at the same paths and a compiler cache can hit; a
    /// directory of its own while another build holds that one.
    pub fn create(runner_dir: &Path) -> Result<Scratch, String> {
        let stable = runner_dir.join("work");
        if let Some(lock) = create_dir(&stable)
            .ok()
            .and_then(|()| lock::hold(&stable.join("lock")).ok())
        {
            if empty_but_lock(&stable).is_ok() {
                return Ok(Scratch {
                    dir: stable,
                    _lock: lock,
                });
            }
        }
        let since = SystemTime::now()
            .duration_since(UNIX_EPOCH)
            .map_or(0, |since| since.as_nanos());
        let dir = runner_dir.join(format!("tmp-{}-{}", std::process::id(), since));
        create_dir(&dir)?;
        let lock = dir.join("lock");
        let file = lock::hold(&lock).map_err(|e| format!("create {}: {}", lock.display(), e))?;
        Ok(Scratch { dir, _lock: file })
    }
}

/// Removes everything in `dir` but its lock: what a killed build left.
fn empty_but_lock(dir: &Path) -> std::io::Result<()> {
    for entry in fs::read_dir(dir)? {
        let entry = entry?;
        if entry.file_name() == "lock" {
            continue;
        }
        if entry.file_type()?.is_dir() {
            fs::remove_dir_all(entry.path())?;
        } else {
            fs::remove_file(entry.path())?;
        }
    }
    Ok(())
}

impl Drop for Scratch {
    fn drop(&mut self) {
        let _ = fs::remove_dir_all(&self.dir);
    }
}

/// Removes the scratch directories of builds that were killed: those whose
/// lock nobody holds, and those that never got one and are an hour old.
pub fn remove_abandoned_scratch(runner_dir: &Path) {
    for entry in fs::read_dir(runner_dir).into_iter().flatten().flatten() {
        let dir = entry.path();
        if !entry.file_name().to_string_lossy().starts_with("tmp-") {
            continue;
        }
        let abandoned = match lock::is_held(&dir.join("lock")) {
            Some(held) => !held,
            None => fs::metadata(&dir)
                .and_then(|dir| dir.modified())
                .ok()
                .and_then(|time| time.elapsed().ok())
                .map_or(false, |age| age > Duration::from_secs(3600)),
        };
        if abandoned {
            let _ = fs::remove_dir_all(&dir);
        }
    }
}

/// A lock that its holder keeps for as long as it lives.
#[cfg(unix)]
mod lock {
    use std::fs::{File, OpenOptions};
    use std::os::unix::io::AsRawFd;
    use std::path::Path;

    extern "C" {
        fn flock(fd: i32, operation: i32) -> i32;
    }
    const LOCK_EX: i32 = 2;
    const LOCK_NB: i32 = 4;

    fn try_lock(file: &File) -> bool {
        // SAFETY: flock on a descriptor that `file` owns.
        unsafe { flock(file.as_raw_fd(), LOCK_EX | LOCK_NB) == 0 }
    }

    pub fn hold(path: &Path) -> std::io::Result<File> {
        let file = OpenOptions::new()
            .write(true)
            .create(true)
            .truncate(false)
            .open(path)?;
        if try_lock(&file) {
            Ok(file)
        } else {
            Err(std::io::Error::last_os_error())
        }
    }

    /// Whether a live process holds the lock at `path`; none when there is
    /// no such file.
    pub fn is_held(path: &Path) -> Option<bool> {
        let file = OpenOptions::new().write(true).open(path).ok()?;
        Some(!try_lock(&file))
    }
}

/// A lock that its holder keeps for as long as it lives: a file opened
/// for no one else.
#[cfg(windows)]
mod lock {
    use std::fs::{File, OpenOptions};
    use std::os::windows::fs::OpenOptionsExt;
    use std::path::Path;

    fn open(path: &Path, create: bool) -> std::io::Result<File> {
        OpenOptions::new()
            .write(true)
            .create(create)
            .share_mode(0)
            .open(path)
    }

    pub fn hold(path: &Path) -> std::io::Result<File> {
        open(path, true)
    }

    pub fn is_held(path: &Path) -> Option<bool> {
        if !path.exists() {
            return None;
        }
        Some(open(path, false).is_err())
    }
}

/// Where processes and locks are not to be had, nothing is ever held.
#[cfg(not(any(unix, windows)))]
mod lock {
    use std::fs::{File, OpenOptions};
    use std::path::Path;

    pub fn hold(path: &Path) -> std::io::Result<File> {
        OpenOptions::new()
            .write(true)
            .create(true)
            .truncate(false)
            .open(path)
    }

    pub fn is_held(_path: &Path) -> Option<bool> {
        None
    }
}

/// Writes `content` to `path` through a file beside it renamed into place,
/// so that nobody reads it half written.
pub fn write_file(path: &Path, content: &[u8]) -> Result<(), String> {
    let partial = path.with_extension(format!("partial-{}", std::process::id()));
    let written = fs::write(&partial, content).and_then(|()| fs::rename(&partial, path));
    written.map_err(|error| {
        let _ = fs::remove_file(&partial);
        format!("write {}: {}", path.display(), error)
    })
}

/// Puts the file `from` at `to` whole (a hard link, else a copy renamed
/// into place).
pub fn place(from: &Path, to: &Path) -> std::io::Result<()> {
    if fs::hard_link(from, to).is_ok() || to.exists() {
        return Ok(());
    }
    let partial = to.with_extension(format!("partial-{}", std::process::id()));
    let copied = fs::copy(from, &partial).and_then(|_| fs::rename(&partial, to));
    if copied.is_err() {
        let _ = fs::remove_file(&partial);
    }
    copied
}

/// Makes `to` the object `from` (a hard link, else a copy): the build links
/// its own names, which another build's pruning cannot take away.
pub fn link_or_copy(from: &Path, to: &Path) -> std::io::Result<()> {
    fs::hard_link(from, to).or_else(|_| fs::copy(from, to).map(|_| ()))
}
