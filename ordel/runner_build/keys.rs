//! The rules of what a build is made of and kept under: the snapshot of
//! the sources, the groups they are compiled in, the keys of programs and
//! objects, the records of what went into each, and which to keep. Pure
//! functions; the tests below follow a checkout's builds through edits,
//! reverts and headers.

use std::collections::hash_map::DefaultHasher;
use std::collections::{BTreeMap, BTreeSet};
use std::fmt::Write;
use std::hash::Hasher;
use std::path::{Component, Path, PathBuf};

/// The task runner's sources: every C++ file below src/ by its path there,
/// with `/` between its names.
pub type Snapshot = BTreeMap<String, Vec<u8>>;

/// Whether an entry named `name` below src/ is one of the sources. Editors'
/// files beside them (locks, swap files, backups) are not: they are hidden
/// or end otherwise.
pub fn is_source(name: &str) -> bool {
    !name.starts_with('.') && (name.ends_with(".cpp") || name.ends_with(".h"))
}

/// How many translation units the sources are cut into, on every machine,
/// so that the program is the same whatever the job count; a name that two
/// files share at namespace scope fails everywhere or nowhere.
pub const GROUPS: usize = 4;

/// `sources` (relative path and size, sorted by path) cut into `count` runs
/// of neighbours of about the same size. Neighbours share their headers,
/// and an edit that changes a file's size seldom moves a cut, so the other
/// groups keep their compiled objects.
pub fn groups(sources: &[(String, u64)], count: usize) -> Vec<Vec<String>> {
    let count = count.max(1) as u64;
    let total: u64 = sources.iter().map(|(_, weight)| weight).sum();
    let mut groups: Vec<Vec<String>> = vec![Vec::new(); count as usize];
    let mut before = 0u64;
    for (path, weight) in sources {
        // The group in whose share the middle of the file falls.
        let middle = 2 * before + weight;
        let index = (middle * count / (2 * total.max(1))).min(count - 1);
        groups[index as usize].push(path.clone());
        before += weight;
    }
    groups.retain(|group| !group.is_empty());
    groups
}

/// The text of one group's source file: the package directory that the
/// task runner is built for, then its sources. Only main.cpp reads the
/// package directory.
pub fn group_text(package_dir: &str, sources: &[String]) -> String {
    let mut text = format!("#define ORDEL_PACKAGE_DIR {}\n", c_string(package_dir));
    for source in sources {
        let _ = writeln!(text, "#include \"{}\"", source);
    }
    text
}

/// `text` as a C string literal.
pub fn c_string(text: &str) -> String {
    let mut literal = String::from("\"");
    for c in text.chars() {
        match c {
            '\\' => literal.push_str("\\\\"),
            '"' => literal.push_str("\\\""),
            c if (c as u32) < 0x20 || c == '\u{7F}' => {
                let _ = write!(literal, "\\{:03o}", c as u32);
            }
            c => literal.push(c),
        }
    }
    literal.push('"');
    literal
}

/// A 64-bit hash of `parts`, each ended so that no two lists run together,
/// in hex: the names of programs, objects and checkouts.
pub fn key<'a>(parts: impl IntoIterator<Item = &'a [u8]>) -> String {
    let mut hasher = DefaultHasher::new();
    for part in parts {
        hasher.write_usize(part.len());
        hasher.write(part);
    }
    format!("{:016x}", hasher.finish())
}

/// The key of every source's content, by its path.
pub fn content_keys(snapshot: &Snapshot) -> BTreeMap<String, String> {
    snapshot
        .iter()
        .map(|(path, content)| (path.clone(), key([content.as_slice()])))
        .collect()
}

/// The files that a make-style dependency file (`-MMD`) names after its
/// target, escapes taken out.
pub fn depfile_paths(text: &str) -> Vec<String> {
    let text = text.replace("\\\r\n", " ").replace("\\\n", " ");
    let deps = match text.split_once(": ") {
        Some((_, deps)) => deps,
        None => return Vec::new(),
    };
    let mut paths = Vec::new();
    let mut path = String::new();
    let mut chars = deps.chars().peekable();
    while let Some(c) = chars.next() {
        match c {
            '\\' if matches!(chars.peek(), Some(' ' | '#')) => path.push(chars.next().unwrap()),
            '$' if chars.peek() == Some(&'$') => path.push(chars.next().unwrap()),
            c if c.is_whitespace() => {
                if !path.is_empty() {
                    paths.push(std::mem::take(&mut path));
                }
            }
            c => path.push(c),
        }
    }
    if !path.is_empty() {
        paths.push(path);
    }
    paths
}

/// The sources that a compile read, from the files its dependency file
/// names: each below `src_dir` (the snapshot), by its path there. The group
/// file itself is left out; a file outside the snapshot fails the build,
/// named, since no key would cover it.
pub fn read_sources(
    paths: &[String],
    src_dir: &Path,
    group_file: &Path,
) -> Result<BTreeSet<String>, String> {
    let mut sources = BTreeSet::new();
    for path in paths {
        let path = lexical(Path::new(path));
        if path == lexical(group_file) {
            continue;
        }
        let relative = path
            .strip_prefix(lexical(src_dir))
            .ok()
            .and_then(|relative| relative.to_str())
            .map(|relative| relative.replace('\\', "/"));
        match relative {
            Some(relative) => {
                sources.insert(relative);
            }
            None => {
                return Err(format!(
                    "the task runner's sources include {}, which is outside ordel/src",
                    path.display()
                ))
            }
        }
    }
    Ok(sources)
}

/// `path` with `.` and `..` taken out by its text.
fn lexical(path: &Path) -> PathBuf {
    let mut out = PathBuf::new();
    for part in path.components() {
        match part {
            Component::CurDir => {}
            Component::ParentDir => {
                out.pop();
            }
            part => out.push(part),
        }
    }
    out
}

/// A record of the sources that went into a build, one `{key} {path}` line
/// each, in the order of their paths.
pub fn inputs_record<'a>(
    inputs: impl IntoIterator<Item = &'a String>,
    keys: &BTreeMap<String, String>,
) -> String {
    let mut text = String::new();
    for path in inputs.into_iter().collect::<BTreeSet<_>>() {
        let _ = writeln!(text, "{} {}", keys[path], path);
    }
    text
}

/// Whether every source that `record` names, one `{value} {path}` line
/// each (inputs_record(), stamps_record()), has that value in `current`
/// still; a record that says nothing fits nothing.
pub fn record_fits(record: &str, current: &BTreeMap<String, String>) -> bool {
    let mut lines = record.lines().peekable();
    lines.peek().is_some()
        && lines.all(|line| match line.split_once(' ') {
            Some((value, path)) => current.get(path).map(String::as_str) == Some(value),
            None => false,
        })
}

/// A kept program: the identity it was built with (compiler, arguments,
/// package directory and the list of compiled files), then the objects it
/// links and the sources it was built from.
pub fn program_record(identity: &str, objects: &[String], inputs: &str) -> String {
    let mut text = format!("identity {}\n", identity);
    for object in objects {
        let _ = writeln!(text, "object {}", object);
    }
    text + inputs
}

/// The sources that went into a program, whole: for each, its path and its
/// length on a line of their own, then its bytes. A later run compares them
/// with the sources byte for byte, which costs less than hashing them.
pub fn sources_copy<'a>(
    inputs: impl IntoIterator<Item = &'a String>,
    snapshot: &Snapshot,
) -> Vec<u8> {
    let mut copy = Vec::new();
    for path in inputs.into_iter().collect::<BTreeSet<_>>() {
        let content = &snapshot[path];
        copy.extend(format!("{}\n{}\n", path, content.len()).into_bytes());
        copy.extend(content);
    }
    copy
}

/// Whether the kept program of `record` was built with this identity.
pub fn same_identity(record: &str, identity: &str) -> bool {
    record.lines().next() == Some(&format!("identity {}", identity))
}

/// Whether the sources of `copy` (sources_copy()) are those of `snapshot`
/// that a build would read; a copy that holds nothing, or cannot be read,
/// fits nothing.
pub fn copy_fits(copy: &[u8], snapshot: &Snapshot) -> bool {
    match copy_entries(copy) {
        Some(entries) => {
            !entries.is_empty()
                && entries
                    .iter()
                    .all(|(path, content)| snapshot.get(path).map(Vec::as_slice) == Some(*content))
        }
        None => false,
    }
}

/// The paths of the sources in `copy` (sources_copy()); none when it
/// cannot be read.
pub fn copy_paths(copy: &[u8]) -> Vec<String> {
    copy_entries(copy)
        .unwrap_or_default()
        .into_iter()
        .map(|(path, _)| path)
        .collect()
}

/// The sources of `copy` (sources_copy()), path and bytes; none when it is
/// cut short or garbled.
fn copy_entries(copy: &[u8]) -> Option<Vec<(String, &[u8])>> {
    fn line(rest: &mut &[u8]) -> Option<String> {
        let end = rest.iter().position(|&byte| byte == b'\n')?;
        let text = String::from_utf8(rest[..end].to_vec()).ok()?;
        *rest = &rest[end + 1..];
        Some(text)
    }
    let mut rest = copy;
    let mut entries = Vec::new();
    while !rest.is_empty() {
        let path = line(&mut rest)?;
        let len: usize = line(&mut rest)?.parse().ok()?;
        let content = rest.get(..len)?;
        rest = &rest[len..];
        entries.push((path, content));
    }
    Some(entries)
}

/// The stamps of `paths`, one `{stamp} {path}` line each; none when one of
/// them has no stamp.
pub fn stamps_record(paths: &[String], stamps: &BTreeMap<String, String>) -> Option<String> {
    let mut text = String::new();
    for path in paths {
        let _ = writeln!(text, "{} {}", stamps.get(path)?, path);
    }
    (!text.is_empty()).then_some(text)
}

/// The objects that a program record links, as `{group}/{object}`.
pub fn record_objects(record: &str) -> impl Iterator<Item = &str> {
    record
        .lines()
        .filter_map(|line| line.strip_prefix("object "))
}

/// The kept object of a group whose sources are as they were: the first of
/// `kept` (object name, inputs record) that fits.
pub fn fitting_object<'a>(
    kept: &'a [(String, String)],
    keys: &BTreeMap<String, String>,
) -> Option<&'a str> {
    kept.iter()
        .find(|(_, record)| record_fits(record, keys))
        .map(|(name, _)| name.as_str())
}

/// How many programs a checkout keeps, so that going back to sources built
/// before (a revert, a branch switched back) compiles nothing.
pub const KEPT_PROGRAMS: usize = 4;

/// Of the kept programs (name and age, any order), the ones to remove: all
/// but the `KEPT_PROGRAMS` newest.
pub fn programs_to_prune(mut programs: Vec<(String, u128)>) -> Vec<String> {
    programs.sort_by(|a, b| b.1.cmp(&a.1).then_with(|| a.0.cmp(&b.0)));
    programs
        .into_iter()
        .skip(KEPT_PROGRAMS)
        .map(|(name, _)| name)
        .collect()
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn groups_cut_the_sources_into_neighbours_of_even_size() {
        let sources: Vec<(String, u64)> = [
            ("a.cpp", 50),
            ("b.cpp", 40),
            ("c.cpp", 30),
            ("d.cpp", 20),
            ("e.cpp", 10),
        ]
        .iter()
        .map(|(path, size)| ((*path).to_owned(), *size))
        .collect();
        assert_eq!(
            groups(&sources, 2),
            [vec!["a.cpp", "b.cpp"], vec!["c.cpp", "d.cpp", "e.cpp"]]
        );
        assert_eq!(
            groups(&sources, 3),
            [
                vec!["a.cpp"],
                vec!["b.cpp"],
                vec!["c.cpp", "d.cpp", "e.cpp"]
            ]
        );
        assert_eq!(groups(&sources[..1], 2), [vec!["a.cpp"]]);
        // A file that grows a little leaves the cuts where they were.
        let mut grown = sources.clone();
        grown[2].1 += 5;
        assert_eq!(groups(&grown, 3), groups(&sources, 3));
        let empty = [("a.cpp".to_owned(), 0), ("b.cpp".to_owned(), 0)];
        assert_eq!(groups(&empty, 2), [vec!["a.cpp", "b.cpp"]]);
    }

    #[test]
    fn reads_the_dependency_file() {
        let text = "/s/g-0.o: /s/g-0.cpp /s/src/main.cpp \\\n /s/src/checks/../util/a\\ b.h /s/src/x$$.h\n";
        let paths = depfile_paths(text);
        assert_eq!(
            paths,
            [
                "/s/g-0.cpp",
                "/s/src/main.cpp",
                "/s/src/checks/../util/a b.h",
                "/s/src/x$.h"
            ]
        );
        assert_eq!(
            read_sources(&paths, Path::new("/s/src"), Path::new("/s/g-0.cpp")),
            Ok(["main.cpp", "util/a b.h", "x$.h"].map(str::to_owned).into())
        );
        assert_eq!(
            read_sources(
                &["/s/src/main.cpp".to_owned(), "/home/me/extra.h".to_owned()],
                Path::new("/s/src"),
                Path::new("/s/g-0.cpp")
            ),
            Err(
                "the task runner's sources include /home/me/extra.h, which is outside ordel/src"
                    .to_owned()
            )
        );
    }

    #[test]
    fn quotes_for_c() {
        assert_eq!(
            c_string("C:\\velmora \"x\"\n/é"),
            "\"C:\\\\velmora \\\"x\\\"\\012/é\""
        );
        assert_eq!(
            group_text("/w/ordel", &["ci.cpp".to_owned(), "main.cpp".to_owned()]),
            "#define ORDEL_PACKAGE_DIR \"/w/ordel\"\n#include \"ci.cpp\"\n#include \"main.cpp\"\n"
        );
    }

    /// A checkout's builds in turn, against one store of kept objects and
    /// programs: what each build compiles and whether it finds its program.
    #[test]
    fn histories_of_builds() {
        // Sources: two groups; every file includes base.h, b.cpp also b.h;
        // other.h is included by nothing.
        let files = |edits: &[(&str, &str)]| -> Snapshot {
            let mut snapshot: Snapshot = ["a.cpp", "b.cpp", "base.h", "b.h", "other.h"]
                .iter()
                .map(|name| ((*name).to_owned(), b"1".to_vec()))
                .collect();
            for (name, text) in edits {
                snapshot.insert((*name).to_owned(), text.as_bytes().to_vec());
            }
            snapshot
        };
        let reads = |group: &str| -> Vec<String> {
            match group {
                "a.cpp" => vec!["a.cpp", "base.h"],
                _ => vec!["b.cpp", "base.h", "b.h"],
            }
            .into_iter()
            .map(str::to_owned)
            .collect()
        };
        #[derive(Default)]
        struct Store {
            objects: BTreeMap<String, Vec<(String, String)>>,
            programs: Vec<(String, Vec<u8>)>,
        }
        // One build: the groups it compiles, and whether it found its program.
        let build =
            |store: &mut Store, snapshot: &Snapshot| -> (Vec<&'static str>, bool) {
                let keys = content_keys(snapshot);
                // The compiler and the names of all sources.
                let names: Vec<&str> = snapshot.keys().map(String::as_str).collect();
                let identity = &key([b"g++ 12".as_slice(), names.join(" ").as_bytes()]);
                if store.programs.iter().any(|(record, copy)| {
                    same_identity(record, identity) && copy_fits(copy, snapshot)
                }) {
                    return (Vec::new(), true);
                }
                let mut compiled = Vec::new();
                let mut objects = Vec::new();
                let mut inputs = BTreeSet::new();
                for group in ["a.cpp", "b.cpp"] {
                    let kept = store
                        .objects
                        .entry(format!("{} {}", identity, group))
                        .or_default();
                    let read = reads(group);
                    let object = match fitting_object(kept, &keys) {
                        Some(object) => object.to_owned(),
                        None => {
                            compiled.push(group);
                            let record = inputs_record(&read, &keys);
                            let object = key([record.as_bytes()]);
                            kept.push((object.clone(), record));
                            object
                        }
                    };
                    objects.push(format!("{}/{}", group, object));
                    inputs.extend(read);
                }
                let record = program_record(identity, &objects, &inputs_record(&inputs, &keys));
                assert_eq!(
                    record_objects(&record).collect::<Vec<_>>(),
                    objects.iter().map(String::as_str).collect::<Vec<_>>()
                );
                store
                    .programs
                    .push((record, sources_copy(&inputs, snapshot)));
                (compiled, false)
            };
        let mut store = Store::default();
        struct Step {
            name: &'static str,
            edits: &'static [(&'static str, &'static str)],
            compiled: &'static [&'static str],
            found: bool,
        }
        let step = |name, edits, compiled, found| Step {
            name,
            edits,
            compiled,
            found,
        };
        let history = [
            step("cold", &[], &["a.cpp", "b.cpp"], false),
            step("warm", &[], &[], true),
            step("an edit in one group", &[("b.h", "2")], &["b.cpp"], false),
            step("a second edit", &[("b.h", "3")], &["b.cpp"], false),
            step(
                "a header that nothing includes",
                &[("b.h", "3"), ("other.h", "2")],
                &[],
                true,
            ),
            step(
                "a header that everything includes",
                &[("b.h", "3"), ("base.h", "2")],
                &["a.cpp", "b.cpp"],
                false,
            ),
            step(
                "a header added where an include would find it first",
                &[("b.h", "3"), ("base.h", "2"), ("sub/base.h", "1")],
                &["a.cpp", "b.cpp"],
                false,
            ),
            step("the revert", &[], &[], true),
        ];
        for step in history {
            assert_eq!(
                build(&mut store, &files(step.edits)),
                (step.compiled.to_vec(), step.found),
                "{}",
                step.name
            );
        }
    }

    #[test]
    fn records_fit_only_unchanged_sources() {
        let keys = content_keys(&[("a.h".to_owned(), b"x".to_vec())].into());
        let record = inputs_record(&["a.h".to_owned()], &keys);
        assert!(record_fits(&record, &keys));
        assert!(!record_fits("", &keys));
        assert!(!record_fits(&record.replace("a.h", "gone.h"), &keys));
        assert!(!record_fits("garbage", &keys));
        let changed = content_keys(&[("a.h".to_owned(), b"y".to_vec())].into());
        assert!(!record_fits(&record, &changed));
        let snapshot: Snapshot = [("a.h".to_owned(), b"x".to_vec())].into();
        let changed: Snapshot = [("a.h".to_owned(), b"y".to_vec())].into();
        let program = program_record("id", &["g/o".to_owned()], &record);
        let copy = sources_copy(&["a.h".to_owned()], &snapshot);
        assert!(same_identity(&program, "id"));
        assert!(!same_identity(&program, "other id"));
        assert!(copy_fits(&copy, &snapshot));
        assert!(!copy_fits(&copy, &changed));
        assert!(!copy_fits(b"", &snapshot));
        assert!(!copy_fits(&copy[..copy.len() - 1], &snapshot));
        assert!(!copy_fits(b"a.h\nx\n", &snapshot));
        assert_eq!(copy_paths(&copy), ["a.h"]);
        let stamps: BTreeMap<String, String> = [("a.h".to_owned(), "1:2".to_owned())].into();
        let recorded = stamps_record(&copy_paths(&copy), &stamps).unwrap();
        assert!(record_fits(&recorded, &stamps));
        assert!(!record_fits(
            &recorded,
            &[("a.h".to_owned(), "1:3".to_owned())].into()
        ));
        assert!(!record_fits(&recorded, &BTreeMap::new()));
        assert!(!record_fits("", &stamps));
        assert_eq!(stamps_record(&["b.h".to_owned()], &stamps), None);
        assert_eq!(
            programs_to_prune(vec![
                ("e".to_owned(), 5),
                ("a".to_owned(), 1),
                ("c".to_owned(), 3),
                ("b".to_owned(), 2),
                ("d".to_owned(), 4),
                ("f".to_owned(), 6),
            ]),
            ["b", "a"]
        );
    }
}
