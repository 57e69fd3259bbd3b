#!/usr/bin/env bash
# The content cache's step: a step made once is handed over from the cache
# to another build folder of another clone (its folders named alike) without
# running; a changed input, tool or command makes it again; a failed step
# stores nothing; a cache entry that lost its file is made again; verifying
# makes a found step again once and fails on other bytes.
#   cache_step.sh STEP_SCRIPT
set -uo pipefail
step="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "cache_step: $*" >&2; failed=1; }

cache="$work/cache"
mkdir -p "$work/a/src" "$work/b/src" "$work/a/tools" "$work/b/tools"
# A "tool" that counts its runs and writes its input twice.
for clone in a b; do
  cat >"$work/$clone/tools/twice" <<'TOOL'
#!/usr/bin/env bash
echo run >>"$COUNT"
cat "$1" "$1" >"$2"
TOOL
  chmod +x "$work/$clone/tools/twice"
  echo "hello" >"$work/$clone/src/in.txt"
done
export COUNT="$work/count"
: >"$COUNT"
runs() { wc -l <"$COUNT" | tr -d ' '; }

# make CLONE [EXTRA OPTION...]: the step of that clone, out/made.txt from src/in.txt.
make() {
  local c="$work/$1"
  shift
  bash "$step" --cache "$cache" --map "$c/src=@SRC" --map "$c/out=@OUT" --map "$c/tools/twice=@twice" \
    --in "$c/src/in.txt" --in "$c/tools/twice" --out "$c/out/made.txt" "$@" \
    -- "$c/tools/twice" "$c/src/in.txt" "$c/out/made.txt"
}

make a || fail "the first step failed"
[ "$(runs)" = 1 ] || fail "the first step ran $(runs) times"
[ "$(cat "$work/a/out/made.txt")" = "$(printf 'hello\nhello')" ] || fail "the first step made the wrong bytes"

make b || fail "the step in the second clone failed"
[ "$(runs)" = 1 ] || fail "the second clone ran the tool instead of taking the cached file"
cmp -s "$work/a/out/made.txt" "$work/b/out/made.txt" || fail "the cached file differs from the made one"

echo "changed" >"$work/b/src/in.txt"
make b
[ "$(runs)" = 2 ] || fail "a changed input did not make the step again"
[ "$(head -n1 "$work/b/out/made.txt")" = changed ] || fail "a changed input kept the old file"

echo "# another version" >>"$work/b/tools/twice"
make b
[ "$(runs)" = 3 ] || fail "a changed tool did not make the step again"

make b --key "another setting"
[ "$(runs)" = 4 ] || fail "another key did not make the step again"

# A failed step stores nothing: the next try runs again.
chmod -x "$work/a/tools/twice"
echo "fails" >"$work/a/src/in.txt"
make a 2>/dev/null && fail "a failed tool gave a successful step"
chmod +x "$work/a/tools/twice"
make a
[ "$(runs)" = 5 ] || fail "the step after a failed one did not run (runs: $(runs))"

# An entry that lost its file is made again, not handed over broken.
for f in "$cache"/*/*/0; do rm -f "$f"; done
make a || fail "a step over a damaged cache entry failed"
[ "$(runs)" = 6 ] || fail "a damaged cache entry was not made again"
[ "$(head -n1 "$work/a/out/made.txt")" = fails ] || fail "a damaged cache entry gave the wrong bytes"

# Without a cache the step runs each time.
bash "$step" --out "$work/a/out/plain.txt" -- "$work/a/tools/twice" "$work/a/src/in.txt" "$work/a/out/plain.txt"
bash "$step" --out "$work/a/out/plain.txt" -- "$work/a/tools/twice" "$work/a/src/in.txt" "$work/a/out/plain.txt"
[ "$(runs)" = 8 ] || fail "a step without a cache did not run each time"

# Verifying (the same-bytes test): a found step is made again once and its
# bytes compared; then it is proven and handed over; a step that makes other
# bytes than the cache holds fails.
QV_CONTENT_CACHE_VERIFY=1 make a || fail "verifying a deterministic step failed"
[ "$(runs)" = 9 ] || fail "verifying did not make the found step again"
QV_CONTENT_CACHE_VERIFY=1 make a || fail "a proven step failed"
[ "$(runs)" = 9 ] || fail "a proven step was made a third time"
echo "other" >"$work/b/src/in.txt"
make b
for f in "$cache"/*/*/0; do
  [ -f "${f%/0}/proven" ] || printf 'not what the tool makes' >"$f"
done
QV_CONTENT_CACHE_VERIFY=1 make b 2>"$work/verify.err" && fail "a step that made other bytes than the cache holds passed"
grep -q "is not deterministic" "$work/verify.err" || fail "a failed verification did not say why: $(cat "$work/verify.err")"

[ "$failed" = 0 ] && echo "the content cache hands over, makes again and stores as it should"
exit "$failed"
