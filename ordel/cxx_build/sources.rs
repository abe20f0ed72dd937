//! The task runner's sources: which files of src/ they are, their stamps,
//! and the snapshot that a build compiles, read once.

use std::fmt::Write;
use std::fs;
use std::path::{Path, PathBuf};

/// The sources by their path below src/ (with `/` between its names), in
/// the order of their paths, each with its bytes.
pub type Snapshot = Vec<(String, Vec<u8>)>;

/// A source as the directory listing shows it: its path below src/, its
/// file, and its stamp (stamp()) when it has one.
pub struct Listed {
    pub path: String,
    pub file: PathBuf,
    pub stamp: Option<String>,
}

/// Whether an entry named `name` below src/ is one of the sources. Editors'
/// files beside them (locks, swap files, backups) are not: they are hidden
/// or end otherwise.
pub fn is_source(name: &str) -> bool {
    !name.starts_with('.') && (name.ends_with(".cpp") || name.ends_with(".h"))
}

/// Every source below `src_dir`, links followed: a source reached through a
/// link is read like any other. Hidden entries and those that are neither
/// files nor directories are no part of it; one that cannot be read is
/// named, as is a link that leads back to a directory of the sources. `now`
/// is the time of the stamps (stamp()).
pub fn list(src_dir: &Path, now: i64) -> Result<Vec<Listed>, String> {
    let mut listed = Vec::new();
    let mut dirs = vec![(src_dir.to_owned(), String::new())];
    let mut seen = Vec::new();
    while let Some((dir, prefix)) = dirs.pop() {
        let real = fs::canonicalize(&dir).map_err(|error| read_error(&dir, error))?;
        if seen.contains(&real) {
            return Err(format!(
                "{} leads to a directory that the sources hold already",
                dir.display()
            ));
        }
        seen.push(real);
        for entry in fs::read_dir(&dir).map_err(|error| read_error(&dir, error))? {
            let entry = entry.map_err(|error| read_error(&dir, error))?;
            let path = entry.path();
            let name = entry.file_name();
            let name = match name.to_str() {
                Some(name) if !name.starts_with('.') => name,
                _ => continue,
            };
            let linked = match entry.file_type() {
                Ok(kind) => kind.is_symlink(),
                Err(error) => return Err(read_error(&path, error)),
            };
            // A link to nothing matters only where a source is missing.
            let kind = match fs::metadata(&path) {
                Ok(kind) => kind,
                Err(_) if linked && !is_source(name) => continue,
                Err(error) => return Err(read_error(&path, error)),
            };
            if kind.is_dir() {
                dirs.push((path, format!("{}{}/", prefix, name)));
            } else if kind.is_file() && is_source(name) {
                listed.push(Listed {
                    path: format!("{}{}", prefix, name),
                    file: path,
                    // A link may be pointed elsewhere without a change to
                    // the file it led to: what it leads to is read each time.
                    stamp: if linked { None } else { stamp(&kind, now) },
                });
            }
        }
    }
    listed.sort_by(|a, b| a.path.cmp(&b.path));
    Ok(listed)
}

fn read_error(path: &Path, error: std::io::Error) -> String {
    format!("read {}: {}", path.display(), error)
}

/// The listed sources, read once: the snapshot that a build compiles.
pub fn read(listed: &[Listed]) -> Result<Snapshot, String> {
    let mut snapshot = Snapshot::new();
    for source in listed {
        let content = fs::read(&source.file).map_err(|error| read_error(&source.file, error))?;
        snapshot.push((source.path.clone(), content));
    }
    Ok(snapshot)
}

/// The stamps of all `listed` sources, one `{stamp} {path}` line each (so
/// that a source added or taken away counts); none when one of them has no
/// stamp.
pub fn stamps(listed: &[Listed]) -> Option<String> {
    let mut text = String::new();
    for source in listed {
        let _ = writeln!(text, "{} {}", source.stamp.as_ref()?, source.path);
    }
    Some(text)
}

/// What tells a file unchanged without reading it, as a compiler cache's
/// inode cache does: on POSIX its device, inode, size and times of change,
/// the time of a change to the inode (ctime) being one that no program can
/// set; elsewhere its size and time of change.
#[cfg(unix)]
pub fn file_stamp(file: &fs::Metadata) -> String {
    use std::os::unix::fs::MetadataExt;
    format!(
        "{}:{}:{}:{}.{}:{}.{}",
        file.dev(),
        file.ino(),
        file.size(),
        file.mtime(),
        file.mtime_nsec(),
        file.ctime(),
        file.ctime_nsec()
    )
}

#[cfg(not(unix))]
pub fn file_stamp(file: &fs::Metadata) -> String {
    let changed = file
        .modified()
        .ok()
        .and_then(|time| time.duration_since(std::time::UNIX_EPOCH).ok());
    format!(
        "{}:{}",
        file.len(),
        changed.map_or(0, |since| since.as_nanos())
    )
}

/// A source's stamp (file_stamp()), as of `now`; none for a file changed
/// (its contents or its inode) in the last two seconds, as it might change
/// again within the clock's resolution unseen. Only POSIX systems give the
/// time of the inode's change, so elsewhere no source has a stamp and every
/// source is read.
#[cfg(unix)]
fn stamp(file: &fs::Metadata, now: i64) -> Option<String> {
    use std::os::unix::fs::MetadataExt;
    settled(now, file.mtime(), file.ctime()).then(|| file_stamp(file))
}

#[cfg(not(unix))]
fn stamp(_file: &fs::Metadata, _now: i64) -> Option<String> {
    None
}

/// Whether a file last changed at `modified` and whose inode last changed
/// at `changed` (seconds since 1970) has stayed so for two seconds by `now`.
#[cfg(unix)]
fn settled(now: i64, modified: i64, changed: i64) -> bool {
    now - modified >= 2 && now - changed >= 2
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn tells_sources_from_editors_files() {
        let names = [
            ("main.cpp", true),
            ("file.h", true),
            (".#main.cpp", false),
            (".main.cpp.swp", false),
            ("main.cpp~", false),
            ("#main.cpp#", false),
            ("notes.txt", false),
        ];
        for (name, source) in names {
            assert_eq!(is_source(name), source, "{}", name);
        }
    }

    /// A file whose contents or inode changed within two seconds, such as
    /// one whose time of change was set back after an edit, has no stamp.
    #[cfg(unix)]
    #[test]
    fn a_file_changed_just_now_has_no_stamp() {
        let cases = [
            (100, 90, 90, true),
            (100, 98, 90, true),
            (100, 99, 90, false),
            (100, 90, 99, false),
            (100, 100, 100, false),
        ];
        for (now, modified, changed, stamped) in cases {
            assert_eq!(
                settled(now, modified, changed),
                stamped,
                "{} {} {}",
                now,
                modified,
                changed
            );
        }
    }
}
