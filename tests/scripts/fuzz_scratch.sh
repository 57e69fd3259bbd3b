#!/usr/bin/env bash
# Two runs of scripts/fuzz on one target at once, as two clones of the
# project run them: each keeps its scratch folder while it fuzzes, whatever
# the other does, and none is left behind. The fuzz target is a stand-in
# that holds on until both runs are in and the first has ended.
#   fuzz_scratch.sh SOURCE_DIR
set -uo pipefail
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o "$work/probe" 2>/dev/null; then
  echo "skipped: scripts/fuzz needs clang with libFuzzer"
  exit 77
fi
target="scratch_probe_$$"
sync="$work/sync"
mkdir -p "$sync"

# Waits (up to a limit only a hang reaches) until the file exists.
wait_for() {
  local i
  for ((i = 0; i < 2400; ++i)); do
    [ -e "$1" ] && return 0
    sleep 0.05
  done
  echo "gave up waiting for $1" >&2
  return 1
}

for run in a b; do
  mkdir -p "$work/$run/fuzz"
  cat >"$work/$run/fuzz/fuzz_$target" <<PROBE
#!/usr/bin/env bash
[ -n "\${QV_FUZZ_WRITE_SEEDS:-}" ] && { mkdir -p "\$QV_FUZZ_WRITE_SEEDS"; exit 0; }
echo "\$QV_FUZZ_SCRATCH" >"$sync/scratch.$run"
touch "\$QV_FUZZ_SCRATCH/mine.$run"
wait_for() { for ((i = 0; i < 2400; ++i)); do [ -e "\$1" ] && return 0; sleep 0.05; done; return 1; }
wait_for "$sync/scratch.a" && wait_for "$sync/scratch.b" || exit 3
if [ $run = b ]; then wait_for "$sync/a.done" || exit 3; fi
[ -e "\$QV_FUZZ_SCRATCH/mine.$run" ] || { echo "scratch folder gone under run $run"; exit 1; }
echo "Done 1 runs in 1 second(s)"
PROBE
  chmod +x "$work/$run/fuzz/fuzz_$target"
done

run_fuzz() {
  QV_FUZZ_NO_BUILD=1 QV_FUZZ_BUILD_DIR="$work/$1" bash "$root/scripts/fuzz" "$target" 1 \
    >"$work/$1.out" 2>&1
}
run_fuzz a &
a=$!
run_fuzz b &
b=$!
wait "$a"
status_a=$?
touch "$sync/a.done"
wait "$b"
status_b=$?

failed=0
for run in a b; do
  status_var="status_$run"
  if [ "${!status_var}" != 0 ]; then
    echo "run $run failed ($status_var=${!status_var}):"
    cat "$work/$run.out" "$work/$run/findings/$target.log" 2>/dev/null
    failed=1
  fi
done
if [ "$(cat "$sync/scratch.a")" = "$(cat "$sync/scratch.b")" ]; then
  echo "both runs fuzzed in $(cat "$sync/scratch.a")"
  failed=1
fi
for run in a b; do
  if [ -e "$(cat "$sync/scratch.$run")" ]; then
    echo "run $run left its scratch folder $(cat "$sync/scratch.$run")"
    failed=1
  fi
done
exit "$failed"
