//! ensure_built against a store in memory: a checkout's runs in turn, and
//! which look finds each one's program, or what it builds.

use std::collections::BTreeSet;
use std::fs;
use std::path::{Path, PathBuf};
use std::time::{SystemTime, UNIX_EPOCH};

use super::host::{Host, System};
use super::store::Store;
use super::{ensure_built, key, Checkout, Request};

#[derive(Debug, PartialEq, Eq)]
enum Found {
    ByStamps,
    ByContent,
    Built,
}

#[derive(Default)]
struct Memory {
    programs: BTreeSet<String>,
    fitting: Option<(String, String)>,
    last: Option<Found>,
}

impl Store for Memory {
    fn fitting(&mut self, stamps: &str) -> Option<PathBuf> {
        let (recorded, key) = self.fitting.as_ref()?;
        if recorded != stamps || !self.programs.contains(key) {
            return None;
        }
        self.last = Some(Found::ByStamps);
        Some(PathBuf::from(key))
    }

    fn kept(&mut self, key: &str, stamps: Option<&str>) -> Option<PathBuf> {
        if !self.programs.contains(key) {
            return None;
        }
        if let Some(stamps) = stamps {
            self.fitting = Some((stamps.to_owned(), key.to_owned()));
        }
        self.last = Some(Found::ByContent);
        Some(PathBuf::from(key))
    }

    fn is_empty(&self) -> bool {
        self.programs.is_empty()
    }

    fn build(
        &mut self,
        key: &str,
        stamps: Option<&str>,
        _compile: &mut dyn FnMut(&Path, &Path) -> Result<(), String>,
    ) -> Result<PathBuf, String> {
        self.programs.insert(key.to_owned());
        let program = self.kept(key, stamps);
        self.last = Some(Found::Built);
        program.ok_or_else(|| "not kept".to_owned())
    }
}

fn write(path: &Path, text: &str) {
    fs::create_dir_all(path.parent().unwrap()).unwrap();
    fs::write(path, text).unwrap();
}

/// Runs in turn: the sources as they are (a file just written has no
/// stamp, so most runs look as if the files were written long before) and
/// the compiler that CXX names.
#[test]
fn each_run_finds_the_program_of_the_sources_as_they_are() {
    let dir = std::env::temp_dir().join(format!("ordel-lookup-{}", std::process::id()));
    let _ = fs::remove_dir_all(&dir);
    let one = Checkout {
        package_dir: dir.join("ordel"),
        root: dir.clone(),
    };
    let src = one.package_dir.join("src");
    write(&src.join("a.cpp"), "#include \"a.h\"\n");
    write(&src.join("a.h"), "1");
    let locate = |name: &str| Some(format!("/bin/{}", name));
    let mut store = Memory::default();
    let mut run = |checkout: &Checkout, cxx: &str, settled: bool| {
        let host = Host {
            system: System::Linux,
            debian: true,
            cxx: Some(cxx),
            locate: &locate,
            visual_studio: None,
        };
        let now = SystemTime::now()
            .duration_since(UNIX_EPOCH)
            .unwrap()
            .as_secs() as i64;
        let request = Request {
            checkout,
            host: &host,
            jobs: &|| 2,
            now: if settled { now + 10 } else { now },
        };
        store.last = None;
        let program = ensure_built(&request, &mut store).unwrap();
        (store.last.take().unwrap(), program)
    };
    use Found::*;
    let (found, first) = run(&one, "c++", true);
    assert_eq!(found, Built, "cold");
    assert_eq!(run(&one, "c++", true), (ByStamps, first.clone()), "warm");
    write(&src.join("a.h"), "1");
    assert_eq!(
        run(&one, "c++", true),
        (ByContent, first.clone()),
        "touched"
    );
    assert_eq!(
        run(&one, "c++", false),
        (ByContent, first.clone()),
        "just saved"
    );
    write(&src.join("a.h"), "2");
    let (found, edited) = run(&one, "c++", true);
    assert_eq!(found, Built, "an edit");
    assert_ne!(edited, first);
    write(&src.join("a.h"), "1");
    assert_eq!(
        run(&one, "c++", true),
        (ByContent, first.clone()),
        "the revert"
    );
    assert_eq!(
        run(&one, "c++", true),
        (ByStamps, first.clone()),
        "warm again"
    );
    assert_eq!(run(&one, "c++ -DX", true).0, Built, "CXX with a word more");
    assert_eq!(run(&one, "c++", true), (ByContent, first), "CXX back");
    write(&src.join("sub/a.h"), "1");
    assert_eq!(run(&one, "c++", true).0, Built, "a header added");
    write(&src.join(".a.h.swp"), "1");
    write(&src.join("notes.txt"), "1");
    assert_eq!(
        run(&one, "c++", true).0,
        ByStamps,
        "an editor's files beside"
    );
    // The same sources for another package directory, the one the program
    // names: a program of its own.
    #[cfg(unix)]
    {
        std::os::unix::fs::symlink(&one.package_dir, dir.join("linked")).unwrap();
        let linked = Checkout {
            package_dir: dir.join("linked"),
            root: dir.clone(),
        };
        assert_eq!(
            run(&linked, "c++", true).0,
            Built,
            "another package directory"
        );
        assert_eq!(run(&one, "c++", true).0, ByContent, "the first one again");
    }
    let _ = fs::remove_dir_all(&dir);
}

#[test]
fn keys_tell_their_parts_apart() {
    assert_ne!(key(&[b"ab", b"c"]), key(&[b"a", b"bc"]));
    assert_ne!(key(&[b"a"]), key(&[b"a", b""]));
    assert_eq!(key(&[b"x"]).len(), 32);
    assert!(key(&[b"x"]).bytes().all(|byte| byte.is_ascii_hexdigit()));
    assert_ne!(key(&[b"x"])[..16], key(&[b"x"])[16..]);
}
