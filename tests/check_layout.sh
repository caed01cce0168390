#!/usr/bin/env bash
# Keeps the layout's rules: only platform/ talks to the window system, libjpeg and the file
# system, and the folders depend on each other one way: app/ -> capture/, about/ -> settings/
# -> platform/. Prints each breach and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Folder -> the program folders its files may include.
declare -A allowed=(
  [app]="app capture about settings platform"
  [capture]="capture settings platform"
  [about]="about settings platform"
  [settings]="settings platform"
  [platform]="platform"
)
system_headers='^#include <(xcb/|X11/|jpeglib\.h|jerror\.h|turbojpeg\.h|unistd\.h|fcntl\.h|dirent\.h|sys/)'

breaches=0
for folder in "${!allowed[@]}"; do
  while IFS= read -r file; do
    while IFS= read -r line; do
      used=$(sed -E 's@^#include "([a-z]+)/.*@\1@' <<<"$line")
      if [[ " ${allowed[$folder]} " != *" $used "* ]]; then
        echo "$file: $folder/ may not use $used/: $line"
        breaches=$((breaches + 1))
      fi
    done < <(grep -E '^#include "[a-z]+/' "$file" || true)
    if [ "$folder" != platform ]; then
      while IFS= read -r line; do
        echo "$file: only platform/ may include $line"
        breaches=$((breaches + 1))
      done < <(grep -E "$system_headers" "$file" || true)
    fi
  done < <(find "$folder" -name '*.cpp' -o -name '*.h' | sort)
done

if [ "$breaches" -gt 0 ]; then
  echo "$breaches breach(es) of the layout rules"
  exit 1
fi
echo "layout rules hold"
