# Sourced by the scripts that run cargo in the sample workspace: a cargo
# home of their own, build/cargo-home, whose crates come from Debian's
# directory registry (the librust-*-dev packages), as crates.io cannot be
# reached from here. A velmora checkout gets the same crates from crates.io.
export CARGO_HOME="$PWD/build/cargo-home"
mkdir -p "$CARGO_HOME"
cat > "$CARGO_HOME/config.toml" <<'TOML'
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "/usr/share/cargo/registry"
TOML
