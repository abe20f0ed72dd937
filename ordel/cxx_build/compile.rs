//! Compiling a snapshot of the sources into the program, in the build's
//! own directory: the groups it is cut into, the compiler runs (in parallel
//! on the GNU route), the check that a compile read only sources, and the
//! link.

use std::fmt::Write;
use std::path::{Component, Path, PathBuf};
use std::process::{Child, Command, Output, Stdio};

use super::create_dir;
use super::host::{self, Host, Kind, Route};
use super::sources::Snapshot;

/// How many translation units the sources are cut into, on every machine,
/// so that the program is the same whatever the job count; a name that two
/// files share at namespace scope fails everywhere or nowhere. Two, for the
/// two cores that a first build often gets: every further group parses the
/// standard headers again (about 1.5 s of compiler time each), which costs
/// more there than it saves on more cores.
pub const GROUPS: usize = 2;

/// One build: what it compiles, with what.
pub struct Job<'a> {
    pub host: &'a Host<'a>,
    pub route: &'a Route,
    pub snapshot: &'a Snapshot,
    /// The text of each group's source file (groups()).
    pub groups: &'a [String],
    /// The package directory as the program names it.
    pub package_dir: &'a str,
    /// How many compiler runs may run at once.
    pub jobs: usize,
}

/// The source files of the groups that `snapshot` is compiled in for
/// `host`, as text: each includes a run of neighbouring sources of about
/// the same weight (compile_weight()), after the package directory that
/// the task runner is built for (only main.cpp reads it).
pub fn groups(host: &Host, package_dir: &str, snapshot: &Snapshot) -> Vec<String> {
    let mut compiled = Vec::new();
    for (path, _) in snapshot {
        if host::compiles(host, path) {
            compiled.push((path.clone(), compile_weight(snapshot, path)));
        }
    }
    let mut texts = Vec::new();
    for group in cut(&compiled, GROUPS) {
        let mut text = format!("#define ORDEL_PACKAGE_DIR {}\n", c_string(package_dir));
        for source in group {
            let _ = writeln!(text, "#include \"{}\"", source);
        }
        texts.push(text);
    }
    texts
}

/// Compiles `job`'s snapshot in `work`, the build's own directory (empty,
/// and the same for every build of the checkout, so that a compiler cache
/// finds what it compiled before), and links `program`. What the compiler
/// says names the checkout's sources, not the snapshot's copies.
pub fn compile_and_link(job: &Job, work: &Path, program: &Path) -> Result<(), String> {
    let src_dir = work.join("src");
    for (path, content) in job.snapshot {
        let file = src_dir.join(path);
        create_dir(file.parent().expect("a source in a directory"))?;
        write(&file, content)?;
    }
    let mut files = Vec::new();
    for (index, text) in job.groups.iter().enumerate() {
        let file = work.join(format!("group-{}.cpp", index));
        write(&file, text.as_bytes())?;
        files.push(file);
    }
    let built = match job.route.kind {
        Kind::Gnu => gnu(job, &src_dir, &files, program),
        Kind::Msvc => {
            let mut args = host::options(job.host, job.route);
            args.push(format!("/MP{}", job.jobs.max(1)));
            args.push(format!("/I{}", src_dir.display()));
            args.push(format!("/Fo{}\\", work.display()));
            args.push(format!("/Fe{}", program.display()));
            for file in &files {
                args.push(path_arg(file));
            }
            args.extend(["/link", "kernel32.lib"].map(str::to_owned));
            run(job, &args).and_then(|output| succeeded(job, output))
        }
    };
    built.map_err(|said| checkout_paths(&said, &src_dir, job.package_dir))
}

/// The GNU route: every group compiled, at most `jobs` at once, each
/// checked to have read only the snapshot's sources, then the link.
fn gnu(job: &Job, src_dir: &Path, files: &[PathBuf], program: &Path) -> Result<(), String> {
    let options = host::options(job.host, job.route);
    let mut outcomes = Vec::new();
    // The runs of a batch are waited for in turn; one whose output fills
    // its pipe meanwhile only pauses.
    for batch in files.chunks(job.jobs.max(1)) {
        let mut children = Vec::new();
        for file in batch {
            let mut args = options.clone();
            args.push(format!("-I{}", src_dir.display()));
            let (deps, object) = (file.with_extension("d"), file.with_extension("o"));
            for arg in [
                "-MMD",
                "-MF",
                &path_arg(&deps),
                "-c",
                &path_arg(file),
                "-o",
                &path_arg(&object),
            ] {
                args.push(arg.to_owned());
            }
            children.push(start(job, &args));
        }
        for child in children {
            outcomes.push(child.and_then(wait));
        }
    }
    // Every compile runs to its end; the first failure is the build's.
    let mut objects = Vec::new();
    for (file, outcome) in files.iter().zip(outcomes) {
        succeeded(job, outcome?)?;
        let deps_file = file.with_extension("d");
        let deps = std::fs::read(&deps_file)
            .map_err(|e| format!("read {}: {}", deps_file.display(), e))?;
        let paths = depfile_paths(&String::from_utf8_lossy(&deps));
        for path in included_sources(&paths, src_dir, file)? {
            if !job.snapshot.iter().any(|(source, _)| *source == path) {
                return Err(format!(
                    "the task runner's sources include {}, which is not one of its .cpp or .h files",
                    src_dir.join(path).display()
                ));
            }
        }
        objects.push(file.with_extension("o"));
    }
    let mut output = link(job, &objects, program, host::static_link(job.host))?;
    if !output.status.success() && host::static_libraries_missing(&output_text(&output)) {
        output = link(job, &objects, program, false)?;
    }
    succeeded(job, output)
}

/// Links `objects` into `program`, statically or not.
fn link(
    job: &Job,
    objects: &[PathBuf],
    program: &Path,
    static_link: bool,
) -> Result<Output, String> {
    let mut args = job.route.extra.clone();
    for object in objects {
        args.push(path_arg(object));
    }
    args.push("-o".to_owned());
    args.push(path_arg(program));
    if static_link {
        args.push("-static".to_owned());
    }
    run(job, &args)
}

fn path_arg(path: &Path) -> String {
    path.display().to_string()
}

fn write(path: &Path, content: &[u8]) -> Result<(), String> {
    std::fs::write(path, content).map_err(|error| format!("write {}: {}", path.display(), error))
}

fn run(job: &Job, args: &[String]) -> Result<Output, String> {
    start(job, args).and_then(wait)
}

/// Starts the compiler with `args`, its outputs captured in pipes (which a
/// full disk cannot cut short); on Linux it ends with this process, so that
/// a killed build leaves no compiler behind. Fails when it cannot start.
fn start(job: &Job, args: &[String]) -> Result<Child, String> {
    let compiler = &job.route.compiler;
    let mut command = Command::new(compiler);
    command
        .args(args)
        .envs(job.route.env.iter().map(|(name, value)| (name, value)));
    command
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped());
    end_with_parent(&mut command);
    command
        .spawn()
        .map_err(|error| format!("cannot run {}: {}", compiler, error))
}

/// The end of a run that start() started, with all it wrote.
fn wait(child: Child) -> Result<Output, String> {
    let output = child.wait_with_output();
    output.map_err(|error| format!("cannot wait for the compiler: {}", error))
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

/// Success when the run of `output` exited with 0, else what it comes to
/// (host::failure()).
fn succeeded(job: &Job, output: Output) -> Result<(), String> {
    if output.status.success() {
        return Ok(());
    }
    Err(host::failure(
        job.host,
        &job.route.compiler,
        &output_text(&output),
    ))
}

/// `said` with each path of the snapshot (below `src_dir`) made the path of
/// the source it copies, below `package_dir`'s src/, whichever separator
/// follows.
pub fn checkout_paths(said: &str, src_dir: &Path, package_dir: &str) -> String {
    let sources = Path::new(package_dir).join("src");
    let mut said = said.to_owned();
    for separator in ['/', '\\'] {
        said = said.replace(
            &format!("{}{}", src_dir.display(), separator),
            &format!("{}{}", sources.display(), separator),
        );
    }
    said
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
pub fn cut(sources: &[(String, u64)], count: usize) -> Vec<Vec<String>> {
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
    use crate::cxx_build::host::System;

    fn snapshot(files: &[(&str, &str)]) -> Snapshot {
        files
            .iter()
            .map(|(path, text)| ((*path).to_owned(), text.as_bytes().to_vec()))
            .collect()
    }

    #[test]
    fn cuts_the_sources_into_neighbours_of_even_weight() {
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
            cut(&sources, 2),
            [vec!["a.cpp", "b.cpp"], vec!["c.cpp", "d.cpp", "e.cpp"]]
        );
        assert_eq!(
            cut(&sources, 3),
            [
                vec!["a.cpp"],
                vec!["b.cpp"],
                vec!["c.cpp", "d.cpp", "e.cpp"]
            ]
        );
        assert_eq!(cut(&sources[..1], 2), [vec!["a.cpp"]]);
        let empty = [("a.cpp".to_owned(), 0), ("b.cpp".to_owned(), 0)];
        assert_eq!(cut(&empty, 2), [vec!["a.cpp", "b.cpp"]]);
    }

    #[test]
    fn weighs_a_source_with_what_it_includes() {
        let snapshot = snapshot(&[
            (
                "a.cpp",
                "#include \"h/a.h\"\n#include <vector>\n  #include \"gone.h\"\n",
            ),
            ("b.cpp", "// #include \"h/a.h\"\n"),
            ("h/a.h", "#include \"h/b.h\"\n"),
            ("h/b.h", "#include \"h/a.h\" // again\n#include\"h/b.h\"\n"),
        ]);
        let size = |path: &str| snapshot.iter().find(|(p, _)| p == path).unwrap().1.len() as u64;
        assert_eq!(
            compile_weight(&snapshot, "a.cpp"),
            size("a.cpp") + size("h/a.h") + size("h/b.h")
        );
        assert_eq!(compile_weight(&snapshot, "b.cpp"), size("b.cpp"));
    }

    /// Each group's file names the package directory as a C string, then
    /// includes its sources: this platform's `.cpp` files, each once.
    #[test]
    fn groups_include_this_platforms_sources() {
        let none = |_: &str| None;
        let host = Host {
            system: System::Linux,
            debian: true,
            cxx: None,
            locate: &none,
            visual_studio: None,
        };
        let sources = snapshot(&[
            ("ci.cpp", "int ci;"),
            ("ci.h", ""),
            ("main.cpp", "int main() {}"),
            ("sys/file_win32.cpp", ""),
        ]);
        assert_eq!(
            groups(&host, "C:\\velmora \"x\"\n/é", &sources),
            [
                "#define ORDEL_PACKAGE_DIR \"C:\\\\velmora \\\"x\\\"\\012/é\"\n#include \"ci.cpp\"\n",
                "#define ORDEL_PACKAGE_DIR \"C:\\\\velmora \\\"x\\\"\\012/é\"\n#include \"main.cpp\"\n"
            ]
        );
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

    /// What the compiler says of the snapshot's files names the files of
    /// the checkout, whichever separator the compiler put after the include
    /// directory; every other word stays.
    #[test]
    fn compiler_output_names_the_checkouts_files() {
        let src_dir = PathBuf::from("/t/ordel-cxx-1/compile").join("src");
        let said = format!(
            "In file included from /t/ordel-cxx-1/compile/group-0.cpp:3:\n\
             {0}/main.cpp:124:9: error: expected ';'\n\
             {0}\\util\\hex.h(3): note: see {0}/util/x.h\n\
             /usr/include/c++/12/vector:1: note: /t/ordel-cxx-1/compile/srcs/a.h\n",
            src_dir.display()
        );
        let checkout = Path::new("/w/ordel").join("src").display().to_string();
        assert_eq!(
            checkout_paths(&said, &src_dir, "/w/ordel"),
            format!(
                "In file included from /t/ordel-cxx-1/compile/group-0.cpp:3:\n\
                 {0}/main.cpp:124:9: error: expected ';'\n\
                 {0}\\util\\hex.h(3): note: see {0}/util/x.h\n\
                 /usr/include/c++/12/vector:1: note: /t/ordel-cxx-1/compile/srcs/a.h\n",
                checkout
            )
        );
    }
}
