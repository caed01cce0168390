#!/usr/bin/env bash
# Keeps the layout's rules that the build cannot see (the libraries' links keep the rest): which
# folder's headers a folder may include, so that every arrow points down; who may include X11,
# libjpeg, libpng and file-system headers; and that no header outside platform/x11 hands xcb
# upward.
# Prints each breach and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Part (a folder, or a platform/ sub-folder) -> the parts its files may include.
declare -A allowed=(
  [app]="app capture about settings platform platform/x11 platform/ui platform/files platform/formats platform/system"
  [capture]="capture settings platform platform/x11 platform/ui platform/files platform/formats platform/system"
  [about]="about settings platform/x11 platform/ui platform/system"
  [settings]="settings platform/files platform/system"
  [platform]="platform platform/x11 platform/portal platform/system"
  [platform/ui]="platform/ui platform/x11 platform/system"
  [platform/portal]="platform/portal platform/formats platform/system"
  [platform/x11]="platform/x11 platform/formats platform/system"
  [platform/files]="platform/files platform/system"
  [platform/formats]="platform/formats platform/system"
  [platform/system]="platform/system"
  [platform/keeper]="platform/x11"
)
# System headers and the parts that may include them (the portal side reads a pipe KWin writes).
declare -A system_users=(
  ['<(xcb/|X11/)']="platform/x11 platform/keeper"
  ['<(jpeglib\.h|jerror\.h|turbojpeg\.h|png\.h)>']="platform/formats"
  ['<(unistd\.h|fcntl\.h|dirent\.h|sys/)']="platform/files platform/x11 platform/portal platform/system platform/keeper"
)

part_of() { # folder/sub/File.cpp -> its part
  case "$1" in
    platform/*/*) cut -d/ -f1-2 <<<"$1" ;;
    *) cut -d/ -f1 <<<"$1" ;;
  esac
}

# Headers of platform/x11 that include xcb: for x11 and the keeper alone.
mapfile -t xcb_headers < <(grep -l '^#include <xcb/' platform/x11/*.h || true)

breaches=0
while IFS= read -r file; do
  part=$(part_of "$file")
  [ -n "${allowed[$part]+x}" ] || continue
  while IFS= read -r line; do
    header=$(sed -E 's@^#include "([^"]+)".*@\1@' <<<"$line")
    used=$(part_of "$header")
    if [[ " ${allowed[$part]} " != *" $used "* ]]; then
      echo "$file: $part/ may not use $used/: $line"
      breaches=$((breaches + 1))
    fi
    if [ "$part" != platform/x11 ] && [ "$part" != platform/keeper ] \
      && [[ " ${xcb_headers[*]} " == *" $header "* ]]; then
      echo "$file: $header brings xcb; only platform/x11 may include it"
      breaches=$((breaches + 1))
    fi
  done < <(grep -E '^#include "[a-z]+/' "$file" || true)
  for pattern in "${!system_users[@]}"; do
    if [[ " ${system_users[$pattern]} " != *" $part "* ]]; then
      while IFS= read -r line; do
        echo "$file: only ${system_users[$pattern]} may include $line"
        breaches=$((breaches + 1))
      done < <(grep -E "^#include $pattern" "$file" || true)
    fi
  done
done < <(find app capture about settings platform -name '*.cpp' -o -name '*.h' | sort)

if [ "$breaches" -gt 0 ]; then
  echo "$breaches breach(es) of the layout rules"
  exit 1
fi
echo "layout rules hold"
