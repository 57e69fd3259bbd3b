#!/usr/bin/env bash
# A drawing holding text or a reference to another file stops the content
# build with its file and line, and leaves no picture behind.
#   svg_rules.sh RENDER_SCRIPT
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
check() { # NAME BODY EXPECTED
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">\n<rect width="8" height="8"/>\n%s\n</svg>\n' \
    "$2" > "$work/$1.svg"
  out="$(cmake -DSVG="$work/$1.svg" -DPNG="$work/$1.png" -DRSVG="$(command -v rsvg-convert)" -P "$script" 2>&1)"
  rc=$?
  if [ $rc -eq 0 ] || ! grep -qF "$work/$1.svg:3: $3" <<<"$out" || [ -e "$work/$1.png" ] || [ -e "$work/$1.png.part" ]; then
    echo "FAIL $1 (status $rc): $out"
    status=1
  else
    echo "ok $1"
  fi
}
check text '<text x="1" y="7">Hi</text>' "a drawing holds no text"
check link '<image href="other.png" width="8" height="8"/>' "a drawing refers to nothing outside itself"
check url '<rect width="8" height="8" fill="url(other.svg#g)"/>' "a drawing refers to nothing outside itself"
# An inner reference is fine.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><defs><linearGradient id="g"/></defs>\n<rect width="8" height="8" fill="url(#g)"/></svg>\n' > "$work/inner.svg"
cmake -DSVG="$work/inner.svg" -DPNG="$work/inner.png" -DRSVG="$(command -v rsvg-convert)" -P "$script" \
  && [ -s "$work/inner.png" ] && echo "ok inner" || { echo "FAIL inner"; status=1; }
exit $status
