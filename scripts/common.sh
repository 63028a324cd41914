# Steps that the scripts share. To be sourced; leaves the project's root as the current directory.

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that are not there yet.
install_packages() {
  local package missing=()
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -qq -y --no-install-recommends "${missing[@]}"
}

install_listed_packages() {
  local packages
  mapfile -t packages < <(grep -Ev '^(#|$)' scripts/packages.txt)
  install_packages "${packages[@]}"
}

# build PRESET [cmake --build options]
build() {
  local preset=$1
  shift
  [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset"
  cmake --build --preset "$preset" "$@"
}

# wait_until COMMAND...: for ten seconds at most.
wait_until() {
  for _ in {1..500}; do
    "$@" && return
    sleep 0.02
  done
  return 1
}

port_mapper_answers() {
  PATH=$PATH:/usr/sbin:/sbin rpcinfo -T tcp 127.0.0.1 100000 >/dev/null 2>&1
}

# The server and the search program's call-back both register with this machine's port mapper.
# Leaves the process id in started_port_mapper when it had to start one.
ensure_port_mapper() {
  port_mapper_answers && return
  as_root mkdir -p /run/rpcbind
  as_root /sbin/rpcbind
  if ! wait_until port_mapper_answers; then
    echo "The port mapper (rpcbind) does not answer." >&2
    return 1
  fi
  started_port_mapper=$(pgrep --newest --exact rpcbind)
}
