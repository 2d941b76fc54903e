# shellcheck shell=bash
# A fresh Debian root made with debootstrap, for the checks that install Tavro the way a user on
# that release would (sourced by scripts/package_chroot_test.sh and scripts/release_chroot_test.sh).
# Needs root and the Debian mirror. root_cleanup, which the caller traps on EXIT, unmounts and
# deletes everything made here.

root_dir=""

# make_root RELEASE FOLDER: a minimal RELEASE (bookworm, trixie) in FOLDER/root, with its security
# updates, a loopback host name and the host's DNS, and /dev, /dev/pts, /dev/shm and /proc mounted.
make_root() {
  local release=$1
  root_dir="$2/root"
  echo "== debootstrap $release (minbase) into $root_dir"
  debootstrap --variant=minbase "$release" "$root_dir" http://deb.debian.org/debian >"$2/debootstrap.log" 2>&1 ||
    { tail -20 "$2/debootstrap.log" >&2; return 1; }
  echo "deb http://deb.debian.org/debian-security $release-security main" >>"$root_dir/etc/apt/sources.list"
  # debootstrap writes no hosts file; the page's test server and the service need "localhost".
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root_dir/etc/hosts"
  cp /etc/resolv.conf "$root_dir/etc/resolv.conf"
  mount --bind /dev "$root_dir/dev"
  mount --bind /dev/pts "$root_dir/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$root_dir/dev/shm"
  mount -t proc proc "$root_dir/proc"
}

root_cleanup() {
  [ -n "$root_dir" ] || return 0
  local mount
  for mount in "$root_dir/proc" "$root_dir/dev/shm" "$root_dir/dev/pts" "$root_dir/dev"; do
    mountpoint -q "$mount" && umount -l "$mount"
  done
}

# in_root COMMAND...: runs COMMAND in the root with a clean environment, as root. A proxy's own
# certificate authority (NODE_EXTRA_CA_CERTS on the host) is passed on for npm.
in_root() {
  local extra=()
  if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
    cp "$NODE_EXTRA_CA_CERTS" "$root_dir/etc/extra-ca.crt"
    extra=(NODE_EXTRA_CA_CERTS=/etc/extra-ca.crt)
  fi
  chroot "$root_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    "${extra[@]}" "$@"
}

# check_installed_service: the installed service answers over its socket and corrects a text.
check_installed_service() {
  echo "== tavro-correction-service --help"
  in_root /usr/bin/tavro-correction-service --help | head -5
  echo "== the installed service corrects a text"
  # The service listens only in a folder that no other user can write to, as $XDG_RUNTIME_DIR.
  in_root sh -c 'mkdir -p -m 700 /run/tavro-check && cd /run/tavro-check && s=/run/tavro-check/service.sock
    /usr/bin/tavro-correction-service --unix-socket $s >service.log 2>&1 & pid=$!
    for i in $(seq 120); do curl -fsS --unix-socket $s http://localhost/healthz >/dev/null 2>&1 && break; sleep 0.5; done
    curl -fsS --unix-socket $s -X POST -H "Content-Type: application/json" \
      -d "{\"language\":\"da\",\"text\":\"Jeg spiller fodbolt\"}" http://localhost/correct; status=$?; echo
    [ $status -eq 0 ] || cat service.log >&2
    kill $pid 2>/dev/null; exit $status'
}

# check_installed_tavro: a headless start of the installed tavro, inside the root's own Xvfb.
check_installed_tavro() {
  echo "== headless start of tavro (Xvfb inside the root)"
  in_root xvfb-run -a sh -c 'timeout 15 /usr/bin/tavro; echo "tavro ended with status $?"'
  echo "(status 124 means tavro was still running when the 15 s ran out, as it should be)"
}
