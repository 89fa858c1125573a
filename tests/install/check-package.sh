#!/usr/bin/env bash
# Builds the Debian package as `make package` does (scripts/build-package.sh), in the folder where
# `make package` builds it, PACKAGE_DIR (so that after one only what changed since is built again), and
# checks it: its name, its fields, the library dependencies dpkg-shlibdeps found, exactly the program's
# files under /usr and nothing else, a menu entry that names the installed executable, a program without
# the test hooks, and what Debian asks of every package: the copyright in its machine-readable form, the
# changelog of this version and the manual page, both compressed as Debian compresses them. The package's
# files are unpacked in WORK_DIR.
#   check-package.sh CMAKE CPACK SOURCE_DIR VERSION PACKAGE_DIR WORK_DIR
# It may build the whole program, so it runs only when the variable AMBERTROVE_TEST_PACKAGE is set (not
# empty); otherwise, or where the packaging tools are missing, it exits 77 (skipped).
set -uo pipefail

cmake=$1
cpack=$2
source_dir=$3
version=$4
build=$5
work_dir=$6

if [ -z "${AMBERTROVE_TEST_PACKAGE:-}" ]; then
  echo "Skipped: set AMBERTROVE_TEST_PACKAGE=1 to build and check the Debian package"
  exit 77
fi
for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file man; do
  if ! command -v "$tool" >/dev/null; then
    echo "Skipped: $tool is not installed (scripts/install-deps.sh --package installs it)"
    exit 77
  fi
done
if ! /usr/bin/python3 -c 'import debian.copyright' 2>/dev/null; then
  echo "Skipped: python3-debian is not installed (scripts/install-deps.sh --package installs it)"
  exit 77
fi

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
mkdir -p "$work_dir"
run env CMAKE="$cmake" CPACK="$cpack" bash "$source_dir/scripts/build-package.sh" "$build"

architecture=$(dpkg --print-architecture)
package="$build/ambertrove_${version}_${architecture}.deb"
[ -f "$package" ] || fail "no package at $package; the build folder holds:" "$(ls "$build")"

failures=()
field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = ambertrove ] || failures+=("Package is $(field Package), not ambertrove")
[ "$(field Version)" = "$version" ] || failures+=("Version is $(field Version), not $version")
[ "$(field Architecture)" = "$architecture" ] || failures+=("Architecture is $(field Architecture)")
[[ "$(field Maintainer)" =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] ||
  failures+=("Maintainer is not a name and an address: $(field Maintainer)")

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
  ./usr/share/doc/ambertrove/copyright
  ./usr/share/doc/ambertrove/changelog.gz
  ./usr/share/man/man1/ambertrove.1.gz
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

# No switch of the tests in the user's program: none of the hooks' variables is named in it. The state
# folder's variable is the program's own and stays, which shows that the names are looked for where they
# would be. Every variable the hooks' folder declares is named here, so that a hook added later is not
# forgotten.
program="$root/usr/bin/ambertrove"
hooks=(AmbertroveTestCleanupRun AmbertroveTestHoldStart AmbertroveTestWindowProbe AmbertroveFirstPaintFile)
declared=$(grep -rhoE 'kVariable = "[A-Za-z]+"' "$source_dir/Ambertrove/testprobe" | cut -d'"' -f2 | sort -u)
[ -n "$declared" ] || failures+=("no test hook's variable found in $source_dir/Ambertrove/testprobe")
for hook in $declared; do
  [[ " ${hooks[*]} " == *" $hook "* ]] || failures+=("the check does not name the test hook $hook")
done
for hook in "${hooks[@]}"; do
  ! grep -aqF "$hook" "$program" || failures+=("the program holds the test hook $hook")
done
grep -aqF AmbertroveTestStateDirectory "$program" ||
  failures+=("the program does not name AmbertroveTestStateDirectory, its state folder's variable")

# The copyright in the machine-readable form, as Debian's own reader of it reads it (python3-debian, strict):
# a paragraph for every file, and the text of every licence it names.
copyright="$root/usr/share/doc/ambertrove/copyright"
if [ -f "$copyright" ]; then
  problems=$(/usr/bin/python3 - "$copyright" 2>&1 <<'PYTHON'
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as text:
    copyright = Copyright(text, strict=True)
given = {paragraph.license.synopsis for paragraph in copyright.all_license_paragraphs()}
files = list(copyright.all_files_paragraphs())
if not any(paragraph.files == ("*",) for paragraph in files):
    print("no paragraph for every file (Files: *)")
for paragraph in files:
    if not paragraph.copyright:
        print("the paragraph for", " ".join(paragraph.files), "names no copyright holder")
    if not paragraph.license.text and paragraph.license.synopsis not in given:
        print("the licence", paragraph.license.synopsis, "has no text")
PYTHON
  )
  [ -z "$problems" ] || failures+=("the copyright is not in the machine-readable form: $problems")
fi

# Compressed as Debian compresses them (gzip -9n): the best compression, and neither a file name nor a date
# in the header, so that the same text gives the same bytes.
for compressed in usr/share/doc/ambertrove/changelog.gz usr/share/man/man1/ambertrove.1.gz; do
  [ -f "$root/$compressed" ] || continue
  header=$(head -c 10 "$root/$compressed" | od -An -tx1 | tr -d ' \n')
  [[ "$header" == 1f8b0800000000000203 ]] ||
    failures+=("/$compressed is not compressed as gzip -9n compresses (header $header)")
done

changelog="$root/usr/share/doc/ambertrove/changelog.gz"
if [ -f "$changelog" ]; then
  parsed=$(zcat "$changelog" | dpkg-parsechangelog -l - 2>&1)
  [ "$(sed -n 's/^Source: //p' <<<"$parsed")" = ambertrove ] ||
    failures+=("the changelog is not the package's: $parsed")
  [ "$(sed -n 's/^Version: //p' <<<"$parsed")" = "$version" ] ||
    failures+=("the changelog's latest entry is not for version $version: $parsed")
fi

# The manual page: found by `man ambertrove` among the package's pages, drawn without a warning, and
# saying what the program is, its option, its state folder and the files it keeps.
manual="$root/usr/share/man/man1/ambertrove.1.gz"
if [ -f "$manual" ]; then
  found=$(MANPATH="$root/usr/share/man" man -w ambertrove 2>&1)
  [ "$found" = "$manual" ] || failures+=("man ambertrove does not find the package's page: $found")
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || failures+=("the manual page draws with warnings: $warnings")
  page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null | col -b)
  for said in 'ambertrove - see where the disk space goes' '--scan PATH' '$XDG_DATA_HOME/Ambertrove/' \
    '~/.local/share/Ambertrove/' cleanup.json receipts.json backups.json Snapshots/ Ambertrove.lock \
    '$XDG_CONFIG_HOME/Ambertrove/Ambertrove.ini'; do
    grep -qF -- "$said" <<<"$page" || failures+=("the manual page does not say $said")
  done
fi

if [ ${#failures[@]} -gt 0 ]; then
  printf 'The package %s:\n' "$package"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "The package $package holds the program, its menu entry, its icons, its AppStream record, its copyright,"
echo "its changelog and its manual page."
