//! Compiling a snapshot of the sources into the program, in a scratch
//! directory: the groups it is cut into, the compiler runs (in parallel on
//! the GNU route), the check that a compile read only sources, and the link.

use std::fmt::Write;
use std::path::{Component, Path, PathBuf};
use std::process::{Child, Command, Output, Stdio};

use super::host::{self, Host, Route};
use super::sources::Snapshot;
use super::{create_dir, store::write_file};

/// How many translation units the sources are cut into, on every machine,
/// so that the program is the same whatever the job count; a name that two
/// files share at namespace scope fails everywhere or nowhere. Two, for the
/// two cores that a first build often gets: every further group parses the
/// standard headers again (about 1.5 s of compiler time each), which costs
/// more there than it saves on more cores.
pub const GROUPS: usize = 2;

/// One build: what it compiles, with what, where.
pub struct Job<'a> {
    pub host: &'a Host<'a>,
    pub route: &'a Route,
    pub snapshot: &'a Snapshot,
    /// The package directory as the program names it.
    pub named_dir: &'a str,
    /// The build's own directory, empty.
    pub scratch: &'a Path,
    /// How many compiler runs may run at once.
    pub jobs: usize,
}

/// Compiles `job`'s snapshot and links `program`.
pub fn compile_and_link(job: &Job, program: &Path) -> Result<(), String> {
    let src_dir = job.scratch.join("src");
    let mut compiled = Vec::new();
    for (path, content) in job.snapshot {
        let file = src_dir.join(path);
        create_dir(file.parent().expect("a source in a directory"))?;
        write_file(&file, content)?;
        if host::compiles(job.host, path) {
            compiled.push((path.clone(), compile_weight(job.snapshot, path)));
        }
    }
    let mut files = Vec::new();
    for (index, group) in groups(&compiled, GROUPS).iter().enumerate() {
        let file = job.scratch.join(format!("group-{}.cpp", index));
        write_file(&file, group_text(job.named_dir, group).as_bytes())?;
        files.push(file);
    }
    match job.route {
        Route::Gnu { compiler, extra } => gnu(job, compiler, extra, &src_dir, &files, program),
        Route::Msvc {
            compiler,
            extra,
            env,
        } => {
            let args = host::msvc_args(extra, &src_dir, &files, job.scratch, program, job.jobs);
            let output = start(compiler, &args, env).and_then(wait);
            succeeded(job.host, compiler, output?)
        }
    }
}

/// The GNU route: every group compiled, at most `jobs` at once, each
/// checked to have read only the snapshot's sources, then the link.
fn gnu(
    job: &Job,
    compiler: &str,
    extra: &[String],
    src_dir: &Path,
    files: &[PathBuf],
    program: &Path,
) -> Result<(), String> {
    let mut outcomes = Vec::new();
    // The runs of a batch are waited for in turn; one whose output fills
    // its pipe meanwhile only pauses.
    for batch in files.chunks(job.jobs.max(1)) {
        let mut children = Vec::new();
        for file in batch {
            let args = host::gnu_compile_args(
                job.host,
                extra,
                src_dir,
                file,
                &file.with_extension("o"),
                &file.with_extension("d"),
            );
            children.push(start(compiler, &args, &[]));
        }
        for child in children {
            outcomes.push(child.and_then(wait));
        }
    }
    // Every compile runs to its end; the first failure is the build's.
    let mut objects = Vec::new();
    for (file, outcome) in files.iter().zip(outcomes) {
        succeeded(job.host, compiler, outcome?)?;
        let deps_file = file.with_extension("d");
        let deps = std::fs::read(&deps_file)
            .map_err(|e| format!("read {}: {}", deps_file.display(), e))?;
        let read = included_sources(
            &depfile_paths(&String::from_utf8_lossy(&deps)),
            src_dir,
            file,
        )?;
        for path in read {
            if !job.snapshot.iter().any(|(source, _)| *source == path) {
                return Err(format!(
                    "the task runner's sources include {}, which is not one of its .cpp or .h files",
                    src_dir.join(path).display()
                ));
            }
        }
        objects.push(file.with_extension("o"));
    }
    let mut output = link(
        compiler,
        extra,
        &objects,
        program,
        host::static_link(job.host),
    )?;
    if !output.status.success() && host::static_libraries_missing(&output_text(&output)) {
        output = link(compiler, extra, &objects, program, false)?;
    }
    succeeded(job.host, compiler, output)
}

fn link(
    compiler: &str,
    extra: &[String],
    objects: &[PathBuf],
    program: &Path,
    static_link: bool,
) -> Result<Output, String> {
    let args = host::gnu_link_args(extra, objects, program, static_link);
    start(compiler, &args, &[]).and_then(wait)
}

/// Starts `program`, its outputs captured in pipes (which a full disk
/// cannot cut short); on Linux it ends with this process, so that a killed
/// build leaves no compiler behind. Fails when it cannot start.
pub fn start(program: &str, args: &[String], env: &[(String, String)]) -> Result<Child, String> {
    let mut command = Command::new(program);
    command.args(args);
    for (name, value) in env {
        command.env(name, value);
    }
    command
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    end_with_parent(&mut command);
    match command.spawn() {
        Ok(child) => Ok(child),
        Err(error) => Err(format!("cannot run {}: {}", program, error)),
    }
}

/// The end of a run that start() started, with all it wrote.
pub fn wait(child: Child) -> Result<Output, String> {
    match child.wait_with_output() {
        Ok(output) => Ok(output),
        Err(error) => Err(format!("cannot wait for the compiler: {}", error)),
    }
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
pub fn output_text(output: &Output) -> String {
    let mut text = String::from_utf8_lossy(&output.stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stderr));
    text
}

/// Success when the run of `output` exited with 0, else what it comes to
/// (host::failure()).
fn succeeded(host: &Host, program: &str, output: Output) -> Result<(), String> {
    if output.status.success() {
        return Ok(());
    }
    Err(host::failure(host, program, &output_text(&output)))
}

/// What compiling the source `path` of `snapshot` costs, as its text tells:
/// its size and the sizes of the sources it includes, directly or through
/// others, each once (`#include "…"` lines, by their path below src/, as
/// the sources spell them). A header's inline functions and templates are
/// compiled with every file that reads it, so a short file over heavy
/// headers weighs more than its own bytes.
pub fn compile_weight(snapshot: &Snapshot, path: &str) -> u64 {
    let mut seen = vec![path];
    let mut weight = 0;
    let mut at = 0;
    while at < seen.len() {
        let found = snapshot.binary_search_by(|(source, _)| source.as_str().cmp(seen[at]));
        at += 1;
        let content = match found {
            Ok(index) => &snapshot[index].1,
            Err(_) => continue,
        };
        weight += content.len() as u64;
        for line in content.split(|&byte| byte == b'\n') {
            if let Some(included) = quoted_include(line) {
                if !seen.contains(&included) {
                    seen.push(included);
                }
            }
        }
    }
    weight
}

/// The path of an `#include "path"` line.
fn quoted_include(line: &[u8]) -> Option<&str> {
    let line = std::str::from_utf8(line).ok()?;
    let rest = line.trim_start().strip_prefix("#include")?.trim_start();
    let (path, _) = rest.strip_prefix('"')?.split_once('"')?;
    Some(path)
}

/// `sources` (relative path and weight, sorted by path) cut into `count`
/// runs of neighbours of about the same weight. Neighbours share their
/// headers.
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
pub fn included_sources(
    paths: &[String],
    src_dir: &Path,
    group_file: &Path,
) -> Result<Vec<String>, String> {
    let mut sources = Vec::new();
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
            Some(relative) => sources.push(relative),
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
        let empty = [("a.cpp".to_owned(), 0), ("b.cpp".to_owned(), 0)];
        assert_eq!(groups(&empty, 2), [vec!["a.cpp", "b.cpp"]]);
    }

    #[test]
    fn weighs_a_source_with_what_it_includes() {
        let snapshot: Snapshot = [
            (
                "a.cpp",
                "#include \"h/a.h\"\n#include <vector>\n  #include \"gone.h\"\n",
            ),
            ("b.cpp", "// #include \"h/a.h\"\n"),
            ("h/a.h", "#include \"h/b.h\"\n"),
            ("h/b.h", "#include \"h/a.h\" // again\n#include\"h/b.h\"\n"),
        ]
        .iter()
        .map(|(path, text)| ((*path).to_owned(), text.as_bytes().to_vec()))
        .collect();
        let size = |path: &str| snapshot.iter().find(|(p, _)| p == path).unwrap().1.len() as u64;
        assert_eq!(
            compile_weight(&snapshot, "a.cpp"),
            size("a.cpp") + size("h/a.h") + size("h/b.h")
        );
        assert_eq!(compile_weight(&snapshot, "b.cpp"), size("b.cpp"));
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
            included_sources(&paths, Path::new("/s/src"), Path::new("/s/g-0.cpp")),
            Ok(["main.cpp", "util/a b.h", "x$.h"]
                .map(str::to_owned)
                .to_vec())
        );
        assert_eq!(
            included_sources(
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
}
