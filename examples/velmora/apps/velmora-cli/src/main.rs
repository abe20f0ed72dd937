//! The command-line front end.

mod parity;

use std::env;
use std::fs;
use std::process::ExitCode;

const USAGE: &str = "usage: velmora-cli <parity --write PATH | version>";

fn main() -> ExitCode {
    let args: Vec<String> = env::args().skip(1).collect();
    let args: Vec<&str> = args.iter().map(String::as_str).collect();
    match args.as_slice() {
        ["parity", "--write", path] => match fs::write(path, parity::table()) {
            Ok(()) => ExitCode::SUCCESS,
            Err(error) => {
                eprintln!("velmora-cli: write {path}: {error}");
                ExitCode::FAILURE
            }
        },
        ["version"] => {
            println!("{}", env!("CARGO_PKG_VERSION"));
            ExitCode::SUCCESS
        }
        _ => {
            eprintln!("{USAGE}");
            ExitCode::from(2)
        }
    }
}
