//! What a build is kept under, and the warm run's decision: whether a kept
//! program is the checkout's as its sources are now. Pure functions; what
//! each key holds is listed in ARCHITECTURE.md ("The cargo route").

use std::collections::hash_map::DefaultHasher;
use std::hash::Hasher;

use super::sources::Snapshot;

/// A 64-bit hash of `parts`, each ended so that no two lists run together,
/// in hex: the names of checkouts' directories, programs and memos.
pub fn key(parts: &[&[u8]]) -> String {
    let mut hasher = DefaultHasher::new();
    for part in parts {
        hasher.write_usize(part.len());
        hasher.write(part);
    }
    format!("{:016x}", hasher.finish())
}

/// What, besides the sources, shapes the program: the toolchain's key (the
/// compiler as found, what it says of its version, its arguments, the
/// platform), the names of all sources, a line each (so that a header
/// added where an include finds it first counts), and the package directory
/// baked in.
pub fn identity(toolchain: &str, names: &str, package_dir: &str) -> String {
    key(&[
        toolchain.as_bytes(),
        names.as_bytes(),
        package_dir.as_bytes(),
    ])
}

/// The name of the program of `identity` built from `snapshot`.
pub fn program_key(identity: &str, snapshot: &Snapshot) -> String {
    let mut parts: Vec<&[u8]> = vec![identity.as_bytes()];
    for (path, content) in snapshot {
        parts.push(path.as_bytes());
        parts.push(content);
    }
    key(&parts)
}

/// The sources that went into a program, whole: for each, its path and its
/// length on a line of their own, then its bytes. A run that finds the
/// program by its key compares them with the sources before it runs it.
pub fn sources_copy(snapshot: &Snapshot) -> Vec<u8> {
    let mut copy = Vec::new();
    for (path, content) in snapshot {
        copy.extend(format!("{}\n{}\n", path, content.len()).into_bytes());
        copy.extend(content);
    }
    copy
}

/// Whether `copy` (sources_copy()) holds exactly the sources of `snapshot`;
/// a copy cut short or garbled fits nothing.
pub fn copy_fits(copy: &[u8], snapshot: &Snapshot) -> bool {
    let mut rest = copy;
    let mut sources = snapshot.iter();
    while !rest.is_empty() {
        let fits = match (copy_entry(&mut rest), sources.next()) {
            (Some((path, content)), Some((source, bytes))) => {
                path == source.as_bytes() && content == bytes.as_slice()
            }
            _ => false,
        };
        if !fits {
            return false;
        }
    }
    sources.next().is_none() && !snapshot.is_empty()
}

/// The next source of a copy, path and bytes, taken off `rest`.
fn copy_entry<'a>(rest: &mut &'a [u8]) -> Option<(&'a [u8], &'a [u8])> {
    fn line<'a>(rest: &mut &'a [u8]) -> Option<&'a [u8]> {
        let end = rest.iter().position(|&byte| byte == b'\n')?;
        let text = &rest[..end];
        *rest = &rest[end + 1..];
        Some(text)
    }
    let path = line(rest)?;
    let len: usize = std::str::from_utf8(line(rest)?).ok()?.parse().ok()?;
    let content = rest.get(..len)?;
    *rest = &rest[len..];
    Some((path, content))
}

/// A kept program as the store shows it, without reading its sources' copy.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Kept {
    /// Its directory's name, program_key().
    pub name: String,
    pub identity: String,
    /// The stamps its sources had when it was last found to fit them.
    pub stamps: Option<String>,
    /// When it was last run, in nanoseconds since 1970.
    pub used: u128,
}

/// The warm run's first look, before any source is read: the kept program
/// of this identity whose sources had the stamps that they have now
/// (sources::stamps()), when every source has one.
pub fn fits_by_stamps<'a>(
    kept: &'a [Kept],
    identity: &str,
    stamps: Option<&str>,
) -> Option<&'a str> {
    let stamps = stamps?;
    for program in kept {
        if program.identity == identity && program.stamps.as_deref() == Some(stamps) {
            return Some(&program.name);
        }
    }
    None
}

/// The second look, with the sources read: the kept program of this
/// identity and these sources, when its copy of them (`copy_of`, read only
/// for it) is theirs byte for byte.
pub fn fits_by_content<'a>(
    kept: &'a [Kept],
    identity: &str,
    snapshot: &Snapshot,
    copy_of: &dyn Fn(&str) -> Vec<u8>,
) -> Option<&'a str> {
    let name = program_key(identity, snapshot);
    for program in kept {
        if program.name == name && program.identity == identity {
            return copy_fits(&copy_of(&program.name), snapshot).then_some(program.name.as_str());
        }
    }
    None
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::collections::BTreeMap;

    fn snapshot(files: &[(&str, &str)]) -> Snapshot {
        files
            .iter()
            .map(|(path, text)| ((*path).to_owned(), text.as_bytes().to_vec()))
            .collect()
    }

    /// A checkout's runs in turn against an in-memory store: whether each
    /// finds a kept program, and by which look.
    #[test]
    fn warm_runs_find_the_program_of_the_sources_as_they_are() {
        #[derive(Debug, PartialEq)]
        enum Found {
            ByStamps,
            ByContent,
            Built,
        }
        let mut kept: Vec<Kept> = Vec::new();
        let mut copies: BTreeMap<String, Vec<u8>> = BTreeMap::new();
        let mut run = |compiler: &str, files: &[(&str, &str)], stamps: Option<&str>| {
            let snapshot = snapshot(files);
            let names: String = snapshot
                .iter()
                .map(|(path, _)| format!("{}\n", path))
                .collect();
            let identity = identity(compiler, &names, "/w/ordel");
            if fits_by_stamps(&kept, &identity, stamps).is_some() {
                return Found::ByStamps;
            }
            let copy_of = |name: &str| copies.get(name).cloned().unwrap_or_default();
            let found = fits_by_content(&kept, &identity, &snapshot, &copy_of).map(str::to_owned);
            let name = found
                .clone()
                .unwrap_or_else(|| program_key(&identity, &snapshot));
            if found.is_none() {
                copies.insert(name.clone(), sources_copy(&snapshot));
                kept.push(Kept {
                    name: name.clone(),
                    identity,
                    stamps: None,
                    used: 0,
                });
            }
            for program in kept.iter_mut().filter(|program| program.name == name) {
                program.stamps = stamps.map(str::to_owned);
            }
            if found.is_some() {
                Found::ByContent
            } else {
                Found::Built
            }
        };
        let one = [("a.cpp", "1"), ("a.h", "1")];
        let two = [("a.cpp", "1"), ("a.h", "2")];
        let added = [("a.cpp", "1"), ("a.h", "1"), ("sub/a.h", "1")];
        use Found::*;
        type Files<'a> = &'a [(&'a str, &'a str)];
        let history: [(&str, &str, Files, Option<&str>, Found); 9] = [
            ("cold", "g++", &one, Some("s1"), Built),
            ("warm", "g++", &one, Some("s1"), ByStamps),
            (
                "touched, the same bytes",
                "g++",
                &one,
                Some("s2"),
                ByContent,
            ),
            (
                "a source just saved has no stamp",
                "g++",
                &one,
                None,
                ByContent,
            ),
            ("an edit", "g++", &two, Some("s3"), Built),
            ("the revert", "g++", &one, Some("s4"), ByContent),
            ("another compiler", "clang++", &one, Some("s4"), Built),
            ("a header added", "g++", &added, Some("s5"), Built),
            (
                "a stamp of other sources",
                "g++",
                &one,
                Some("s5"),
                ByContent,
            ),
        ];
        for (name, compiler, files, stamps, found) in history {
            assert_eq!(run(compiler, files, stamps), found, "{}", name);
        }
    }

    #[test]
    fn a_copy_fits_only_the_same_sources() {
        let sources = snapshot(&[("a.h", "x"), ("b.cpp", "yz")]);
        let copy = sources_copy(&sources);
        assert!(copy_fits(&copy, &sources));
        let others = [
            snapshot(&[("a.h", "y"), ("b.cpp", "yz")]),
            snapshot(&[("a.h", "x")]),
            snapshot(&[("a.h", "x"), ("b.cpp", "yz"), ("c.h", "")]),
            Snapshot::new(),
        ];
        for other in &others {
            assert!(!copy_fits(&copy, other), "{:?}", other);
        }
        assert!(!copy_fits(&copy[..copy.len() - 1], &sources));
        assert!(!copy_fits(b"a.h\nx\n", &sources));
        assert!(!copy_fits(b"", &sources));
    }

    #[test]
    fn keys_tell_their_parts_apart() {
        assert_ne!(key(&[b"ab", b"c"]), key(&[b"a", b"bc"]));
        assert_eq!(key(&[b"x"]).len(), 16);
        let sources = snapshot(&[("a.h", "x")]);
        assert_ne!(program_key("id", &sources), program_key("other", &sources));
        assert_ne!(
            identity("g++", "a.h\n", "/w/ordel"),
            identity("g++", "a.h\n", "/v/ordel")
        );
    }
}
