#!/usr/bin/env bash
# Builds the core benchmarks in build-bench (Release), runs them and prints
# the ratios they are judged by. Exits 1 when a target is missed.
# Environment: FILMBASE_BENCH_DIR (where the generated lists live, default
# <temp>/filmbase-bench), FILMBASE_BENCH_FILMS (films in the big list,
# default 1000000). Extra arguments go to the Google Benchmark programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_file bench_table bench_memory bench_find \
  bench_blocks bench_edittext bench_order >/dev/null

out="$dir/bench-results"
mkdir -p "$out"

echo "== peak memory of a load (fresh process)"
"$dir/bench/bench_memory" | tee "$out/memory.json"
echo "== load and save"
"$dir/bench/bench_file" --benchmark_out="$out/file.json" --benchmark_out_format=json "$@"
echo "== add row and reset"
"$dir/bench/bench_table" --benchmark_out="$out/table.json" --benchmark_out_format=json "$@"
echo "== find against load (core)"
"$dir/bench/bench_find" --benchmark_out="$out/find.json" --benchmark_out_format=json "$@"
echo "== editing near the end of a 1 GB cell against a 1 MB one (target: ratio near 1)"
"$dir/bench/bench_edittext" --benchmark_out="$out/edittext.json" --benchmark_out_format=json "$@"
echo "== copy and paste of 10,000 rows (core)"
"$dir/bench/bench_blocks" --benchmark_out="$out/blocks.json" --benchmark_out_format=json "$@"
echo "== sorting by a column and keeping matching rows, each against a load (targets: sort ratio <= 2, filter <= 1)"
"$dir/bench/bench_order" --benchmark_out="$out/order.json" --benchmark_out_format=json "$@"

# Ratios of the standalone runs are printed for comparison; the targets are
# judged on the interleaved runs, where library and baseline share the same
# moments of machine load.
ratio() {  # file, benchmark, baseline: real-time ratio of two plain runs
  jq -r --arg a "$2" --arg b "$3" '
    [.benchmarks[] | select(.run_type == "iteration")] as $r
    | (($r[] | select(.name == $a) | .real_time) / ($r[] | select(.name == $b) | .real_time))
    | . * 1000 | round / 1000' "$1"
}
counter() {  # file, benchmark name prefix, counter
  jq -r --arg n "$2" --arg c "$3" '
    .benchmarks[] | select(.name | startswith($n)) | .[$c] | . * 1000 | round / 1000' "$1"
}
verdict() {  # value, limit
  awk -v v="$1" -v l="$2" 'BEGIN { if (v <= l) print "met"; else print "MISSED" }'
}

load=$(counter "$out/file.json" BM_LoadRatio ratio)
load_min=$(counter "$out/file.json" BM_LoadRatio ratio_of_min)
save=$(counter "$out/file.json" BM_SaveRatio ratio)
save_min=$(counter "$out/file.json" BM_SaveRatio ratio_of_min)
mem=$(jq -r '.peak_growth_ratio' "$out/memory.json")
retained=$(jq -r '.retained_ratio' "$out/memory.json")
file_mb=$(jq -r '.file_bytes / 1048576 | . * 10 | round / 10' "$out/memory.json")

echo
echo "== ratios (one run; file of ${file_mb} MiB)"
printf '%-34s %7s  (target <= 2.0: %s; of fastest runs %s; standalone %s)\n' \
  "load / read+find line ends" "$load" "$(verdict "$load" 2.0)" "$load_min" \
  "$(ratio "$out/file.json" BM_Load BM_LoadBaseline)"
printf '%-34s %7s  (target <= 2.0: %s; of fastest runs %s; standalone %s)\n' \
  "save / write new file+fsync" "$save" "$(verdict "$save" 2.0)" "$save_min" \
  "$(ratio "$out/file.json" BM_Save BM_SaveBaseline)"
printf '%-34s %7s  (target <= 2.5: %s; kept after the load %s)\n' \
  "peak RSS growth / file size" "$mem" "$(verdict "$mem" 2.5)" "$retained"

# Google Benchmark's JSON holds the fit's error for CPU time only, which for
# these manually timed runs means nothing; the fit of the real times is
# redone here the same way (least squares, RMS over the mean time).
complexity() {  # benchmark family, "call" or "row", "1" or "N"
  jq -r --arg f "$1" --arg per "$2" --arg o "$3" '
    [.benchmarks[] | select(.run_name | startswith($f + "/")) | select(.run_type == "iteration")
     | {n: (.run_name | split("/")[1] | tonumber),
        t: (.real_time * (if .time_unit == "us" then 1e3 elif .time_unit == "ms" then 1e6
                          else 1 end))}
     | .g = (if $o == "N" then .n else 1 end)] as $r
    | (($r | map(.t * .g) | add) / ($r | map(.g * .g) | add)) as $c
    | (($r | map(.t) | add) / ($r | length)) as $mean
    | ((($r | map((.t - $c * .g) * (.t - $c * .g)) | add) / ($r | length)) | sqrt) as $rms
    | ($r[] | if $per == "row" then
        "  \(.n) rows: \(.t / 10 | round / 100) us, \((.t / .n) * 1000 | round / 1000) ns a row"
      else "  \(.n) rows: \(.t * 100 | round / 100) ns a call" end),
      "  fit O(\($o)): \($c * 1000 | round / 1000) ns a \($per), error (RMS) \($rms / $mean * 100 | round) %"
  ' "$out/table.json"
}
echo
echo "== add row, amortised time a call (target: O(1))"
complexity BM_AddRow call 1
echo "== reset (target: O(N))"
complexity BM_Reset row N

if jq -s -e '[.[].benchmarks[] | select(.error_occurred == true)] | length > 0' \
  "$out/file.json" "$out/table.json" >/dev/null; then
  echo "a benchmark reported an error (see above)" >&2
  exit 1
fi
for v in "$(verdict "$load" 2.0)" "$(verdict "$save" 2.0)" "$(verdict "$mem" 2.5)"; do
  [ "$v" = met ] || exit 1
done

echo
echo "== peak memory of hostile and odd files (fresh process each)"
cmake --build "$dir" -j"$(nproc)" --target hostile_memory >/dev/null
"$dir/bench/hostile_memory" | tee "$out/hostile_memory.jsonl"

echo
echo "== windows: open a million films, scroll, add a row, find, undo, blocks, reset (offscreen)"
cmake --build "$dir" -j"$(nproc)" --target bench_ui bench_startup >/dev/null
QT_QPA_PLATFORM=offscreen "$dir/bench/ui/bench_ui" | tee "$out/ui.txt"
echo
echo "== window commands (targets: find / load <= 1; undo+redo of a step <= 20 ms;"
echo "   copy of 10,000 rows <= 200 ms; paste of 10,000 rows <= 500 ms)"
grep -E "find / load" "$out/ui.txt" | sed 's/^QINFO *: *//'
awk '/^RESULT : UiBench::(undoRedoOneStep|copyBlock|pasteBlock)/ { name = substr($0, 19); getline;
       printf "  %-50s %s %s\n", name, $1, $2 }' "$out/ui.txt"
echo "== long cells (targets: a row with a 100 MB cell painted <= 2x a row of short ones;"
echo "   any cell's editor open <= 200 ms)"
awk '/^RESULT : UiBench::(paintRow|openEditor|typeAtEnd|commitEdit)/ { name = substr($0, 19); getline;
       printf "  %-50s %s %s\n", name, $1, $2 }' "$out/ui.txt"
echo "== start-up to a shown main window against an empty Qt window (Xvfb)"
scripts/x11.sh env QT_QPA_PLATFORM=xcb "$dir/bench/ui/bench_startup"
