#!/usr/bin/env bash
# tools/xsession refuses an option it does not know, with a usage line, and runs nothing.
xsession=$1
marker=$(mktemp -u /tmp/vistrall-ran.XXXXXX)
out=$("$xsession" --frobnicate -- touch "$marker" 2>&1)
status=$?
[ "$status" = 2 ] || { echo "status $status, expected 2"; exit 1; }
[[ $out == *usage:* ]] || { echo "no usage line in: $out"; exit 1; }
[ ! -e "$marker" ] || { rm -f "$marker"; echo "the command ran"; exit 1; }
