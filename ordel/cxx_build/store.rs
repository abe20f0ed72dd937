//! The store of a checkout's builds, below its directory: the kept
//! programs, their pruning, and the scratch directories that builds work in.

use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use super::create_dir;
use super::keys::Kept;

/// How many programs a checkout keeps, so that going back to sources built
/// before (a revert, a branch switched back) compiles nothing.
pub const KEPT_PROGRAMS: usize = 4;

/// The kept programs below `programs` that hold `program_name`, without
/// their sources' copies.
pub fn kept_programs(programs: &Path, program_name: &str) -> Vec<Kept> {
    let mut kept = Vec::new();
    let entries = match fs::read_dir(programs) {
        Ok(entries) => entries,
        Err(_) => return kept,
    };
    for entry in entries.flatten() {
        let dir = entry.path();
        if let (Ok(identity), true) = (
            fs::read_to_string(dir.join("identity")),
            dir.join(program_name).is_file(),
        ) {
            kept.push(Kept {
                name: entry.file_name().to_string_lossy().into_owned(),
                identity,
                stamps: fs::read_to_string(dir.join("stamps")).ok(),
                used: used(&dir),
            });
        }
    }
    kept
}

/// When the kept program in `dir` was last run (mark_used()), else built.
fn used(dir: &Path) -> u128 {
    let file = match fs::metadata(dir.join("used")) {
        Ok(file) => Ok(file),
        Err(_) => fs::metadata(dir.join("identity")),
    };
    match file.and_then(|file| file.modified()) {
        Ok(time) => time
            .duration_since(UNIX_EPOCH)
            .map_or(0, |since| since.as_nanos()),
        Err(_) => 0,
    }
}

/// Marks the kept program in `dir` as run now, so that pruning takes the
/// programs run longest ago first (a branch switched back and forth keeps
/// both of its programs).
pub fn mark_used(dir: &Path) {
    let _ = File::create(dir.join("used"));
}

/// Keeps the programs run last (KEPT_PROGRAMS), removes the rest. A program
/// still running (on Windows) stays until a later build.
pub fn prune(programs: &Path, program_name: &str) {
    let kept = kept_programs(programs, program_name);
    for name in programs_to_prune(&kept) {
        let _ = fs::remove_dir_all(programs.join(name));
    }
}

/// Of the kept programs, the ones to remove: each that KEPT_PROGRAMS others
/// were run after (of two run at the same time, the one whose name sorts
/// first counts as the later).
pub fn programs_to_prune(kept: &[Kept]) -> Vec<&str> {
    let mut pruned = Vec::new();
    for program in kept {
        let mut later = 0;
        for other in kept {
            if other.used > program.used
                || (other.used == program.used && other.name < program.name)
            {
                later += 1;
            }
        }
        if later >= KEPT_PROGRAMS {
            pruned.push(program.name.as_str());
        }
    }
    pruned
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
        if create_dir(&stable).is_ok() {
            if let Ok(lock) = lock::hold(&stable.join("lock")) {
                if empty_but_lock(&stable).is_ok() {
                    return Ok(Scratch {
                        dir: stable,
                        _lock: lock,
                    });
                }
            }
        }
        let since = match SystemTime::now().duration_since(UNIX_EPOCH) {
            Ok(since) => since.as_nanos(),
            Err(_) => 0,
        };
        let dir = runner_dir.join(format!("tmp-{}-{}", std::process::id(), since));
        create_dir(&dir)?;
        let lock = dir.join("lock");
        match lock::hold(&lock) {
            Ok(file) => Ok(Scratch { dir, _lock: file }),
            Err(error) => Err(format!("create {}: {}", lock.display(), error)),
        }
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
    let entries = match fs::read_dir(runner_dir) {
        Ok(entries) => entries,
        Err(_) => return,
    };
    for entry in entries.flatten() {
        if !entry.file_name().to_string_lossy().starts_with("tmp-") {
            continue;
        }
        let dir = entry.path();
        let abandoned = match lock::is_held(&dir.join("lock")) {
            Some(held) => !held,
            None => match fs::metadata(&dir).and_then(|dir| dir.modified()) {
                Ok(time) => time
                    .elapsed()
                    .map_or(false, |age| age > Duration::from_secs(3600)),
                Err(_) => false,
            },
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
    let mut written = fs::write(&partial, content);
    if written.is_ok() {
        written = fs::rename(&partial, path);
    }
    match written {
        Ok(()) => Ok(()),
        Err(error) => {
            let _ = fs::remove_file(&partial);
            Err(format!("write {}: {}", path.display(), error))
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn keeps_the_programs_run_last() {
        let program = |name: &str, used: u128| Kept {
            name: name.to_owned(),
            identity: String::new(),
            stamps: None,
            used,
        };
        // Run in the order a, b, c, d, e, f; g and h at the same time.
        let kept: Vec<Kept> = [("c", 3), ("a", 1), ("f", 6), ("b", 2), ("e", 5), ("d", 4)]
            .iter()
            .map(|(name, used)| program(name, *used))
            .collect();
        assert_eq!(programs_to_prune(&kept), ["a", "b"]);
        assert!(programs_to_prune(&kept[..4]).is_empty());
        assert!(programs_to_prune(&[]).is_empty());
        let tied: Vec<Kept> = ["h", "g", "x", "y", "z"]
            .iter()
            .map(|name| program(name, 7))
            .collect();
        assert_eq!(programs_to_prune(&tied), ["z"]);
    }
}
