#!/usr/bin/env bash
# Installs the build under /usr of a fresh temporary root and checks what desktops and software centres
# read: the menu entry with desktop-file-validate, and the AppStream record with appstreamcli over the whole
# tree (which also finds the menu entry the record launches), and that the record is named after its id.
#   validate-desktop-files.sh CMAKE BUILD_DIR ROOT
# A check whose tool is not installed is left out; the test then exits 77 (skipped) unless another check
# failed.
set -uo pipefail

cmake=$1
build_dir=$2
root=$3
prefix="$root/usr"

rm -rf "$root"
if ! output=$("$cmake" --install "$build_dir" --prefix "$prefix" 2>&1); then
  printf 'cmake --install failed:\n%s\n' "$output"
  exit 1
fi

failed=false
skipped=()
entry="$prefix/share/applications/ambertrove.desktop"

if command -v desktop-file-validate >/dev/null; then
  # A valid entry passes without a word: hints and warnings fail as well.
  if ! output=$(desktop-file-validate "$entry" 2>&1) || [ -n "$output" ]; then
    printf 'desktop-file-validate rejects %s:\n%s\n' "$entry" "$output"
    failed=true
  fi
else
  skipped+=("desktop-file-validate (Debian package desktop-file-utils)")
fi

shopt -s nullglob
records=("$prefix"/share/metainfo/*.metainfo.xml)
if [ ${#records[@]} -ne 1 ]; then
  echo "expected one AppStream record in $prefix/share/metainfo, found ${#records[@]}"
  exit 1
fi
record=${records[0]}

id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$record")
if [ "$(basename "$record")" != "$id.metainfo.xml" ]; then
  echo "the AppStream record $(basename "$record") is not named after its id ($id)"
  failed=true
fi
if command -v appstreamcli >/dev/null; then
  # --strict: warnings and infos fail too; only pedantic hints pass.
  if ! output=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1); then
    printf 'appstreamcli rejects the AppStream record in %s:\n%s\n' "$root" "$output"
    failed=true
  fi
else
  skipped+=("appstreamcli (Debian package appstream)")
fi

if $failed; then
  exit 1
fi
if [ ${#skipped[@]} -gt 0 ]; then
  printf 'Skipped: not installed: %s\n' "${skipped[@]}"
  exit 77
fi
echo "The menu entry and the AppStream record are valid."
