#!/usr/bin/env bash
# Builds the Debian package as `make package` does, from a fresh build folder inside WORK_DIR in which only
# the program is built, and checks it: its name, its fields, the library dependencies dpkg-shlibdeps
# found, exactly the program's files under /usr and nothing else, and a menu entry that names the
# installed executable.
#   check-package.sh CMAKE CPACK SOURCE_DIR GENERATOR BUILD_TYPE VERSION WORK_DIR
# It rebuilds the program, so it runs only when the variable AMBERTROVE_TEST_PACKAGE is set (not empty);
# otherwise, or where the packaging tools are missing, it exits 77 (skipped).
set -uo pipefail

cmake=$1
cpack=$2
source_dir=$3
generator=$4
build_type=$5
version=$6
work_dir=$7

if [ -z "${AMBERTROVE_TEST_PACKAGE:-}" ]; then
  echo "Skipped: set AMBERTROVE_TEST_PACKAGE=1 to build and check the Debian package"
  exit 77
fi
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "Skipped: $tool is not installed (scripts/install-deps.sh --package installs it)"
    exit 77
  fi
done

fail() {
  printf '%s\n' "$@"
  exit 1
}
run() {
  local output
  if ! output=$("$@" 2>&1); then
    printf '%s failed:\n%s\n' "$*" "$output"
    exit 1
  fi
}

rm -rf "$work_dir"
build="$work_dir/build"
run "$cmake" -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type"
run "$cmake" --build "$build" --target ambertrove
(cd "$build" && run "$cpack" -G DEB) || exit 1

architecture=$(dpkg --print-architecture)
package="$build/ambertrove_${version}_${architecture}.deb"
[ -f "$package" ] || fail "no package at $package; the build folder holds:" "$(ls "$build")"

failures=()
field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = ambertrove ] || failures+=("Package is $(field Package), not ambertrove")
[ "$(field Version)" = "$version" ] || failures+=("Version is $(field Version), not $version")
[ "$(field Architecture)" = "$architecture" ] || failures+=("Architecture is $(field Architecture)")

# The libraries the program links, as dpkg-shlibdeps names them (with the least version they need), and
# the two needs it cannot see: Qt's platform plugins and ps.
depends=$(field Depends)
for library in libc6 'libstdc\+\+6' libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 'libicu[0-9]+' \
  'libssl[0-9.]+' libmount1 'libplist-?[0-9.]+' libuuid1; do
  pattern=" $library \(>= [^)]+\),"
  [[ ", $depends," =~ $pattern ]] || failures+=("Depends lacks $library with its least version: $depends")
done
for need in qt6-qpa-plugins procps; do
  [[ ", $depends," == *", $need,"* ]] || failures+=("Depends lacks $need: $depends")
done

# Every file and link of the package, owned by root; nothing but the program's files.
expected=(
  ./usr/bin/ambertrove
  ./usr/share/applications/ambertrove.desktop
  ./usr/share/metainfo/org.ambertrove.Ambertrove.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/ambertrove.svg
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/ambertrove.png")
done
listing=$(dpkg-deb --contents "$package")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$files" != "$wanted" ]; then
  failures+=("the package's files differ from the program's (< package, > expected):
$(diff <(echo "$files") <(echo "$wanted") | grep '^[<>]')")
fi
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
  failures+=("entries not owned by root: $(awk '$2 != "root/root"' <<<"$listing")")
fi
grep -q '^-rwxr-xr-x .* \./usr/bin/ambertrove$' <<<"$listing" ||
  failures+=("/usr/bin/ambertrove is not an executable for everyone: $(grep ambertrove$ <<<"$listing")")

root="$work_dir/root"
run dpkg-deb --extract "$package" "$root"
entry="$root/usr/share/applications/ambertrove.desktop"
grep -qx 'TryExec=/usr/bin/ambertrove' "$entry" || failures+=("the entry's TryExec: $(grep TryExec "$entry")")
grep -qx 'Exec="/usr/bin/ambertrove" --scan %f' "$entry" || failures+=("the entry's Exec: $(grep ^Exec "$entry")")
# Packages hold stripped programs; the debugging symbols stay in the build folder.
file "$root/usr/bin/ambertrove" | grep -q ', stripped' ||
  failures+=("the program is not stripped: $(file "$root/usr/bin/ambertrove")")

if [ ${#failures[@]} -gt 0 ]; then
  printf 'The package %s:\n' "$package"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "The package $package holds the program, its menu entry, its icons and its AppStream record."
