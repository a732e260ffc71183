# Sourced by the long-note benchmarks: a work folder removed at exit (with the
# program and the X server they start, named by $pid and $xvfb), and the two
# long texts in it: lines.txt (60 000 short numbered lines) and line.txt (one
# line of 2 MB).
work="$(mktemp -d)"
xvfb=""
pid=""
trap '[[ -n $pid ]] && kill -9 $pid 2>/dev/null; [[ -n $xvfb ]] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 0; i < 60000; i++) printf "item %d of the list\n", i }' >"$work/lines.txt"
awk 'BEGIN { n = 0; while (n < 2000000) { w = sprintf("word%d ", i++ % 997); printf "%s", w; n += length(w) } }' \
    >"$work/line.txt"
