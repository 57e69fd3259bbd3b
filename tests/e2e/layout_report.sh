#!/usr/bin/env bash
# e2e.layout: the layout problems the playbacks of the sessions found, each
# session's from its output folder (OUT/NAME/layout.txt, written at the end
# of its playback): one line a problem. Fails when there is one, or when a
# session left no report (it was not played, or it did not end).
# usage: layout_report.sh OUT NAME...
set -uo pipefail
out="$1"
shift
status=0
for name in "$@"; do
  report="$out/$name/layout.txt"
  if [ ! -f "$report" ]; then
    echo "$name: no layout report at $report: the session e2e.$name did not play to its end"
    status=1
  elif [ -s "$report" ]; then
    cat "$report"
    status=1
  fi
done
[ "$status" = 0 ] && echo "no layout problems in $# sessions"
exit "$status"
