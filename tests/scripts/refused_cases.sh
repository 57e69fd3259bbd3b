# The table of cases the checks' refused-case tests share (sourced).
# run_cases SEPARATOR CASE...: the tree $work/clean must pass, then each
# CASE, "NAME COMMAND EXPECTED" joined by SEPARATOR, runs COMMAND in a fresh
# copy of it, $work/copy, and the check must fail there with EXPECTED in its
# output, or pass where EXPECTED is empty. The caller's judge TREE runs the
# check on TREE, setting out (its output) and rc (its status, or "build"
# where the tree did not build). Any miss is printed and sets failed=1.
run_cases() {
  local separator=$1 c name make expected
  shift
  judge "$work/clean"
  if [[ $rc != 0 ]]; then
    echo "FAIL: the clean tree is refused (exit $rc):"; echo "$out"; failed=1
  fi
  for c in "$@"; do
    IFS=$separator read -r name make expected <<< "$c"
    rm -rf "$work/copy"
    cp -a "$work/clean" "$work/copy"
    (cd "$work/copy" && eval "$make") || { echo "FAIL: $name: could not make the case"; failed=1; continue; }
    judge "$work/copy"
    if [[ $rc == build ]]; then
      echo "FAIL: $name: the case does not build:"; echo "$out"; failed=1
    elif [[ -z $expected && $rc != 0 ]]; then
      echo "FAIL: $name: exit $rc, the check must pass it:"; echo "$out"; failed=1
    elif [[ -n $expected && ($rc == 0 || $out != *"$expected"*) ]]; then
      echo "FAIL: $name: exit $rc, expected \"$expected\" in:"; echo "$out"; failed=1
    fi
  done
}
