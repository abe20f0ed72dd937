//! Where a checkout's programs are kept: `Store`, which the build looks
//! programs up in and builds them through, and `Dir`, the store in the
//! checkout's build directory.

use std::fs;
use std::path::{Path, PathBuf};
use std::time::{SystemTime, UNIX_EPOCH};

use super::create_dir;

/// How many programs a checkout keeps, so that going back to sources built
/// before (a revert, a branch switched back) compiles nothing.
pub const KEPT_PROGRAMS: usize = 4;

/// The kept programs of one checkout, each under the key of all that went
/// into it. A program found is marked as run now.
pub trait Store {
    /// The program last found to fit sources of these `stamps` (a key of
    /// them and of the toolchain), if it is still kept.
    fn fitting(&mut self, stamps: &str) -> Option<PathBuf>;
    /// The program kept under `key`, if any, then found to fit `stamps`.
    fn kept(&mut self, key: &str, stamps: Option<&str>) -> Option<PathBuf>;
    /// Whether the store keeps no program.
    fn is_empty(&self) -> bool;
    /// The program of `key`, found to fit `stamps`: built by `compile`
    /// (which is given an empty directory to work in, always the same one,
    /// and the path of the program to link) unless another build made it
    /// first, then kept. Builds take turns; the programs run longest ago
    /// go (KEPT_PROGRAMS).
    fn build(
        &mut self,
        key: &str,
        stamps: Option<&str>,
        compile: &mut dyn FnMut(&Path, &Path) -> Result<(), String>,
    ) -> Result<PathBuf, String>;
}

/// The store in a checkout's build directory: `programs/<key>/` holds a
/// program and when it was last run (`used`); `fitting` names the stamps
/// and the key of the program last found; `compile/` is where builds
/// compile, in turn (`lock`).
pub struct Dir {
    pub dir: PathBuf,
    /// The program's file name, `ordel` with the platform's suffix.
    pub program_name: String,
}

impl Dir {
    fn program_dir(&self, key: &str) -> PathBuf {
        self.dir.join("programs").join(key)
    }
}

impl Store for Dir {
    fn fitting(&mut self, stamps: &str) -> Option<PathBuf> {
        let record = fs::read_to_string(self.dir.join("fitting")).ok()?;
        let (recorded, key) = record.split_once('\n')?;
        if recorded != stamps {
            return None;
        }
        self.kept(key, None)
    }

    fn kept(&mut self, key: &str, stamps: Option<&str>) -> Option<PathBuf> {
        let dir = self.program_dir(key);
        let program = dir.join(&self.program_name);
        if !program.is_file() {
            return None;
        }
        let _ = fs::write(dir.join("used"), now().to_string());
        if let Some(stamps) = stamps {
            // Written whole or not at all: a later run reads it without a lock.
            let record = self.dir.join("fitting");
            let partial = self.dir.join(format!("fitting-{}", std::process::id()));
            if fs::write(&partial, format!("{}\n{}", stamps, key)).is_ok() {
                let _ = fs::rename(&partial, &record);
            }
        }
        Some(program)
    }

    fn is_empty(&self) -> bool {
        match fs::read_dir(self.dir.join("programs")) {
            Ok(mut entries) => entries.next().is_none(),
            Err(_) => true,
        }
    }

    fn build(
        &mut self,
        key: &str,
        stamps: Option<&str>,
        compile: &mut dyn FnMut(&Path, &Path) -> Result<(), String>,
    ) -> Result<PathBuf, String> {
        create_dir(&self.dir)?;
        let lock = self.dir.join("lock");
        let _turn = lock::hold(&lock).map_err(|e| format!("create {}: {}", lock.display(), e))?;
        // Another build may have made it while this one waited.
        if let Some(program) = self.kept(key, stamps) {
            return Ok(program);
        }
        // What a killed build left goes.
        let work = self.dir.join("compile");
        let _ = fs::remove_dir_all(&work);
        let out = work.join("out");
        create_dir(&out)?;
        compile(&work, &out.join(&self.program_name))?;
        let dir = self.program_dir(key);
        create_dir(self.dir.join("programs").as_path())?;
        // A build that did not take its turn (on a file system whose locks
        // do not reach every machine that shares it) may have finished
        // first: its program is as good as this one.
        if fs::rename(&out, &dir).is_err() && !dir.join(&self.program_name).is_file() {
            return Err(format!(
                "create {}: cannot rename the build into place",
                dir.display()
            ));
        }
        let program = self
            .kept(key, stamps)
            .unwrap_or_else(|| dir.join(&self.program_name));
        self.prune();
        let _ = fs::remove_dir_all(&work);
        Ok(program)
    }
}

impl Dir {
    /// Keeps the programs run last (KEPT_PROGRAMS), removes the rest. A
    /// program still running (on Windows) stays until a later build.
    fn prune(&self) {
        let programs = self.dir.join("programs");
        let mut kept = Vec::new();
        if let Ok(entries) = fs::read_dir(&programs) {
            for entry in entries.flatten() {
                let used = fs::read_to_string(entry.path().join("used"))
                    .ok()
                    .and_then(|text| text.parse().ok())
                    .unwrap_or(0);
                kept.push((entry.file_name().to_string_lossy().into_owned(), used));
            }
        }
        for name in to_prune(&kept) {
            let _ = fs::remove_dir_all(programs.join(name));
        }
    }
}

/// The time now, in nanoseconds since 1970.
fn now() -> u128 {
    SystemTime::now()
        .duration_since(UNIX_EPOCH)
        .map_or(0, |since| since.as_nanos())
}

/// Of the kept programs (name, and when it was last run), the ones to
/// remove: each that KEPT_PROGRAMS others were run after (of two run at the
/// same time, the one whose name sorts first counts as the later).
pub fn to_prune(kept: &[(String, u128)]) -> Vec<&str> {
    let mut pruned = Vec::new();
    for (name, used) in kept {
        let mut later = 0;
        for (other, other_used) in kept {
            if other_used > used || (other_used == used && other < name) {
                later += 1;
            }
        }
        if later >= KEPT_PROGRAMS {
            pruned.push(name.as_str());
        }
    }
    pruned
}

/// A lock that its holder keeps until it drops the file, or ends.
#[cfg(unix)]
mod lock {
    use std::fs::{File, OpenOptions};
    use std::os::unix::io::AsRawFd;
    use std::path::Path;

    extern "C" {
        fn flock(fd: i32, operation: i32) -> i32;
    }
    const LOCK_EX: i32 = 2;

    /// Waits for the lock at `path`, then holds it.
    pub fn hold(path: &Path) -> std::io::Result<File> {
        let file = OpenOptions::new()
            .write(true)
            .create(true)
            .truncate(false)
            .open(path)?;
        loop {
            // SAFETY: flock on a descriptor that `file` owns.
            if unsafe { flock(file.as_raw_fd(), LOCK_EX) } == 0 {
                return Ok(file);
            }
            let error = std::io::Error::last_os_error();
            if error.kind() != std::io::ErrorKind::Interrupted {
                return Err(error);
            }
        }
    }
}

/// A lock that its holder keeps until it drops the file, or ends: a file
/// opened for no one else.
#[cfg(windows)]
mod lock {
    use std::fs::{File, OpenOptions};
    use std::os::windows::fs::OpenOptionsExt;
    use std::path::Path;

    const ERROR_SHARING_VIOLATION: i32 = 32;

    /// Waits for the lock at `path`, then holds it.
    pub fn hold(path: &Path) -> std::io::Result<File> {
        loop {
            match OpenOptions::new()
                .write(true)
                .create(true)
                .share_mode(0)
                .open(path)
            {
                Err(error) if error.raw_os_error() == Some(ERROR_SHARING_VIOLATION) => {
                    std::thread::sleep(std::time::Duration::from_millis(50));
                }
                opened => return opened,
            }
        }
    }
}

/// Where there are no processes, nobody else builds.
#[cfg(not(any(unix, windows)))]
mod lock {
    pub fn hold(path: &std::path::Path) -> std::io::Result<std::fs::File> {
        std::fs::File::create(path)
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn store(name: &str) -> Dir {
        let dir = std::env::temp_dir().join(format!("ordel-store-{}-{}", name, std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        Dir {
            dir,
            program_name: "ordel".to_owned(),
        }
    }

    /// A compile that links a program saying `text`, in a work directory
    /// that holds nothing else.
    fn linking(text: &'static str) -> impl FnMut(&Path, &Path) -> Result<(), String> {
        move |work, program| {
            let mut entries: Vec<_> = fs::read_dir(work).unwrap().flatten().collect();
            assert_eq!(entries.len(), 1);
            assert_eq!(entries.pop().unwrap().file_name(), "out");
            fs::write(program, text).map_err(|error| error.to_string())
        }
    }

    #[test]
    fn finds_what_it_built_and_what_it_was_found_to_fit() {
        let mut store = store("find");
        assert!(store.is_empty());
        assert_eq!(store.kept("k1", None), None);
        // What a killed build left in the work directory is gone.
        fs::create_dir_all(store.dir.join("compile/src")).unwrap();
        let program = store.build("k1", Some("s1"), &mut linking("1")).unwrap();
        assert_eq!(fs::read_to_string(&program).unwrap(), "1");
        assert!(!store.is_empty());
        assert_eq!(store.kept("k1", None), Some(program.clone()));
        assert_eq!(store.fitting("s1"), Some(program.clone()));
        assert_eq!(store.fitting("s2"), None);
        assert_eq!(store.kept("k1", Some("s2")), Some(program.clone()));
        assert_eq!(store.fitting("s2"), Some(program.clone()));
        assert_eq!(store.fitting("s1"), None);
        // A build that waited for its turn finds the program built meanwhile.
        let mut compiled = false;
        let again = store.build("k1", None, &mut |_, _| {
            compiled = true;
            Ok(())
        });
        assert_eq!((again, compiled), (Ok(program), false));
        fs::remove_dir_all(store.dir.join("programs/k1")).unwrap();
        assert_eq!(store.fitting("s2"), None);
        assert_eq!(
            store.build("k1", None, &mut |_, _| Err("failed".to_owned())),
            Err("failed".to_owned())
        );
        assert!(store.is_empty());
        let _ = fs::remove_dir_all(&store.dir);
    }

    /// The program of a build that finished first, while this one compiled,
    /// is as good as this one's; what is not a program fails the build.
    #[test]
    fn a_build_finished_first_is_the_program() {
        let mut store = store("race");
        let other = store.dir.join("programs/k1");
        let program = store.build("k1", None, &mut |_, program| {
            fs::create_dir_all(&other).unwrap();
            fs::write(other.join("ordel"), "other").unwrap();
            fs::write(program, "this").map_err(|error| error.to_string())
        });
        assert_eq!(program, Ok(other.join("ordel")));
        assert_eq!(fs::read_to_string(other.join("ordel")).unwrap(), "other");
        let broken = store.dir.join("programs/k2");
        let failed = store.build("k2", None, &mut |_, program| {
            fs::create_dir_all(broken.join("partial")).unwrap();
            fs::write(program, "this").map_err(|error| error.to_string())
        });
        assert_eq!(
            failed,
            Err(format!(
                "create {}: cannot rename the build into place",
                broken.display()
            ))
        );
        let _ = fs::remove_dir_all(&store.dir);
    }

    #[test]
    fn keeps_the_programs_run_last() {
        let mut store = store("prune");
        for key in ["k1", "k2", "k3", "k4"] {
            store.build(key, None, &mut linking("p")).unwrap();
        }
        assert!(store.kept("k1", None).is_some());
        store.build("k5", None, &mut linking("p")).unwrap();
        let mut left: Vec<String> = fs::read_dir(store.dir.join("programs"))
            .unwrap()
            .flatten()
            .map(|entry| entry.file_name().to_string_lossy().into_owned())
            .collect();
        left.sort();
        assert_eq!(left, ["k1", "k3", "k4", "k5"]);
        let _ = fs::remove_dir_all(&store.dir);

        // Run in the order a, b, c, d, e, f; g and h at the same time.
        let kept: Vec<(String, u128)> =
            [("c", 3), ("a", 1), ("f", 6), ("b", 2), ("e", 5), ("d", 4)]
                .iter()
                .map(|(name, used)| ((*name).to_owned(), *used))
                .collect();
        assert_eq!(to_prune(&kept), ["a", "b"]);
        assert!(to_prune(&kept[..4]).is_empty());
        assert!(to_prune(&[]).is_empty());
        let tied: Vec<(String, u128)> = ["h", "g", "x", "y", "z"]
            .iter()
            .map(|name| ((*name).to_owned(), 7))
            .collect();
        assert_eq!(to_prune(&tied), ["z"]);
    }
}
