# Sourced by the scripts: collects the Debian packages that the machine
# lacks, each found missing by a file it provides, and installs them in one
# go, naming them first.
missing_packages=()

need() {
  [ -e "$1" ] || missing_packages+=("$2")
}

install_missing() {
  if [ ${#missing_packages[@]} -gt 0 ]; then
    echo "installing: ${missing_packages[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing_packages[@]}"
  fi
}
