#!/usr/bin/env bash
# The armhf test command: builds libvorn, vorn-host and the test suites for
# 32-bit ARM (the phone's word size) and runs the suite under qemu-arm. The
# code under test is emulated; its peers (the Python servers, nginx), the
# binding generator and the compilers are the host's own. No sanitizers
# (they do not run under qemu-user); the standard library's assertions are on.
#
# Installs what it needs: the native tools (tools/setup.sh), the armhf
# architecture, the cross compilers and qemu-user. The armhf builds of the
# libraries are unpacked from Debian's packages into build/armhf-sysroot
# rather than installed: installing them as multiarch packages would upgrade
# the machine's amd64 libraries (libc6 and others) in place.
#   VORN_JOBS=N  parallel build and test jobs (default: the number of cores)
#   extra arguments go to ctest (e.g. -R core_net)
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
JOBS=${VORN_JOBS:-$(nproc)}
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
APT=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

bash tools/setup.sh

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Installs the packages only if apt's plan neither removes nor upgrades a
# package already on the machine (other builds may be using them); with
# ALLOW_UPGRADES=1 upgrades are taken (a machine whose installed packages are
# older than the archive's), removals never.
safe_install() {
  local plan refuse='^Remv |^Inst [^ ]+ \['
  [ "${ALLOW_UPGRADES:-0}" = 1 ] && refuse='^Remv '
  plan=$("${APT[@]}" install --simulate -y --no-install-recommends "$@" 2>&1) || { echo "$plan" >&2; return 1; }
  if grep -qE "$refuse" <<<"$plan"; then
    echo "test-armhf: not installing $*: apt would remove or upgrade installed packages:" >&2
    grep -E "$refuse" <<<"$plan" | head -20 >&2
    return 1
  fi
  "${APT[@]}" install -y -qq --no-install-recommends "$@"
}

# The armhf architecture and its package lists.
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  "${APT[@]}" update -qq
elif ! apt-cache show zlib1g:armhf >/dev/null 2>&1; then
  "${APT[@]}" update -qq
fi

# Cross compilers and the emulator. crossbuild-essential-armhf adds dpkg-cross,
# whose Perl modules can pull a Perl upgrade: then only the compilers it names.
if ! installed g++-arm-linux-gnueabihf || ! installed qemu-user; then
  safe_install crossbuild-essential-armhf qemu-user ||
    safe_install gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf qemu-user ||
    ALLOW_UPGRADES=1 safe_install gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf qemu-user
fi

# The armhf libraries the build links, with everything they depend on, less
# what the cross toolchain brings (the C and C++ runtime, kernel headers),
# and the armhf JVM.
ROOT=$SRC/build/armhf-sysroot
DEBS=$SRC/build/armhf-debs
DEV=(libluajit-5.1-dev libtolua++5.1-dev lua-lpeg-dev libcurl4-openssl-dev zlib1g-dev libminizip-dev
     libtinyxml2-dev libsqlite3-dev libpng-dev libjpeg-dev libfreetype-dev libpixman-1-dev libgtest-dev libgmock-dev)
TOOLCHAIN_PROVIDED='^(libc6|libc6-dev|libc-dev-bin|libgcc-s1|gcc-12-base|libstdc\+\+6|linux-libc-dev|libcrypt-dev|libnsl-dev|libnsl2|libtirpc-dev|libtirpc3|dpkg|tar|install-info|ncurses-bin|rpcsvc-proto):armhf$'
mkdir -p "$SRC/build"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    "${DEV[@]/%/:armhf}" | grep -E '^[^ <].*:armhf$' | grep -vE "$TOOLCHAIN_PROVIDED" | sort -u >"$SRC/build/armhf-packages.txt"
# The target's JVM for the suites that embed one, without its dependencies:
# libjvm needs only the C and C++ runtime and zlib; the rest (printing, fonts,
# sound, NSS) serves parts of the JDK the suites never load.
echo "openjdk-17-jre-headless:armhf" >>"$SRC/build/armhf-packages.txt"
if ! cmp -s "$SRC/build/armhf-packages.txt" "$ROOT/.packages" 2>/dev/null; then
  echo "test-armhf: unpacking $(wc -l <"$SRC/build/armhf-packages.txt") armhf packages into $ROOT"
  rm -rf "$ROOT" "$DEBS"
  mkdir -p "$ROOT" "$DEBS"
  chown _apt "$DEBS" 2>/dev/null || true  # apt-get download fetches as _apt where it can
  (cd "$DEBS" && xargs apt-get download -q <"$SRC/build/armhf-packages.txt")
  for d in "$DEBS"/*.deb; do dpkg -x "$d" "$ROOT"; done
  # Absolute links (libz.so -> /lib/...) point into the unpacked tree.
  find "$ROOT" -type l -lname '/*' ! -lname "$ROOT/*" | while read -r l; do ln -sfn "$ROOT$(readlink "$l")" "$l"; done
  cp "$SRC/build/armhf-packages.txt" "$ROOT/.packages"
fi

# Build: no sanitizers, the standard library's assertions on, 64-bit file
# offsets (see the toolchain file), no benchmarks; the shipped -O2 with line
# tables only (backtraces keep names and lines; full debug info costs build time).
B=$SRC/build/armhf
start=$(date +%s)
cmake -G Ninja -S . -B "$B" -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/armhf-toolchain.cmake" -DVORN_ARMHF_SYSROOT="$ROOT" \
  -DVORN_SANITIZE= -DVORN_BENCH=OFF -DCMAKE_CXX_FLAGS="-D_GLIBCXX_ASSERTIONS -D_FILE_OFFSET_BITS=64" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$B" -j"$JOBS"
built=$(date +%s)
echo "test-armhf: cross-build took $((built - start)) s"

# Run: ctest starts each test program through qemu-arm.
status=0
(cd "$B" && ctest --output-on-failure -j"$JOBS" "$@") || status=$?
echo "test-armhf: qemu run took $(($(date +%s) - built)) s"
exit $status
