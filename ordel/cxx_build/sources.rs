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
/// named, as is a link that leads back to a directory of the sources.
pub fn list(src_dir: &Path) -> Result<Vec<Listed>, String> {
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
                    stamp: if linked { None } else { stamp(&kind) },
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

/// The paths of the `listed` sources, a line each.
pub fn names(listed: &[Listed]) -> String {
    let mut text = String::new();
    for source in listed {
        text.push_str(&source.path);
        text.push('\n');
    }
    text
}

/// The stamps of all `listed` sources, one `{stamp} {path}` line each; none
/// when one of them has no stamp.
pub fn stamps(listed: &[Listed]) -> Option<String> {
    let mut text = String::new();
    for source in listed {
        let _ = writeln!(text, "{} {}", source.stamp.as_ref()?, source.path);
    }
    Some(text)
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
        .duration_since(std::time::UNIX_EPOCH)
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

#[cfg(test)]
mod tests {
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
            assert_eq!(super::is_source(name), source, "{}", name);
        }
    }
}
