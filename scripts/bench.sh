#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release), runs them and prints the
# ratios they are judged by, then the goals table: each operation against
# its limit on lists of 1k, 100k, 1M (and 10M) films, beside its goal.
# Exits 1 when a target of the load, save or load's memory is missed (those
# ratios at FILMBASE_BENCH_FILMS films) or one of their benchmarks fails;
# the goals table says met or MISSED without changing the exit status.
# Usage: scripts/bench.sh [--10m] [Google Benchmark arguments...]
#   --10m   measures the goals on 10M films too (as FILMBASE_BENCH_10M=1
#           does): about 700 MB a list, minutes more, and a paste that may
#           need more memory than is free, in which case it is skipped
# Environment: FILMBASE_BENCH_DIR (where the generated lists live, default
# <temp>/filmbase-bench), FILMBASE_BENCH_FILMS (films in the big list,
# default 1000000). Extra arguments go to the Google Benchmark programs.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
for a in "$@"; do
  if [ "$a" = --10m ]; then export FILMBASE_BENCH_10M=1; else args+=("$a"); fi
done
set -- ${args[@]+"${args[@]}"}
scripts/setup.sh test

dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_file bench_table bench_memory bench_find \
  bench_blocks bench_edittext bench_order >/dev/null

out="$dir/bench-results"
mkdir -p "$out"
# Every figure printed comes from this run: nothing left from an earlier one.
rm -f "$out"/*.json "$out"/*.jsonl "$out"/*.txt

echo "== peak memory of a load (fresh process)"
"$dir/bench/bench_memory" | tee "$out/memory.json"
goal_sizes=$(jq -n -r --arg ten "${FILMBASE_BENCH_10M:-}" \
  '[1000, 100000, 1000000] + (if $ten != "" and $ten != "0" then [10000000] else [] end) | .[]')
echo "== peak memory of a load by size (fresh process each)"
# shellcheck disable=SC2086  # the sizes are words
"$dir/bench/bench_memory" $goal_sizes | tee "$out/memory-goal.jsonl" ||
  echo "a load's memory was not measured at every size (see above)" >&2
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

# The goal benchmarks' failures are told in the goals table instead.
failed=
if jq -s -e '[.[].benchmarks[] | select(.error_occurred == true)
             | select(.name | test("Goal/") | not)] | length > 0' \
  "$out/file.json" "$out/table.json" >/dev/null; then
  echo "a benchmark reported an error (see above)" >&2
  failed=1
fi
for v in "$(verdict "$load" 2.0)" "$(verdict "$save" 2.0)" "$(verdict "$mem" 2.5)"; do
  [ "$v" = met ] || failed=1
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
echo "== start-up to the main window mapped and shown against an empty Qt window (Xvfb, openbox)"
scripts/x11.sh --wm env QT_QPA_PLATFORM=xcb "$dir/bench/ui/bench_startup" \
  --benchmark_out="$PWD/$out/startup.json" --benchmark_out_format=json || {
  echo "start-up was not measured (see above)" >&2
  failed=1
}

echo
echo "== the window's paste of whole lists: peak memory (fresh process each), then time"
cmake --build "$dir" -j"$(nproc)" --target bench_paste paste_memory >/dev/null
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen "$dir/bench/ui/paste_memory" $goal_sizes | tee "$out/paste-memory.jsonl" ||
  echo "a paste's memory was not measured at every size (see above)" >&2
QT_QPA_PLATFORM=offscreen "$dir/bench/ui/bench_paste" \
  --benchmark_out="$out/paste.json" --benchmark_out_format=json "$@" ||
  echo "the paste benchmark failed (see above)" >&2

echo
echo "== one committed edit of a 256 MB cell in the long cell editor: its memory"
cmake --build "$dir" -j"$(nproc)" --target edit_memory >/dev/null
QT_QPA_PLATFORM=offscreen "$dir/bench/ui/edit_memory" 256 | tee "$out/edit-memory.json" ||
  echo "the edit's memory was not measured (see above)" >&2

# The goals: every cell from one run; time cells give the ratio of the
# fastest runs and the median of the runs' pairs (each pair timed side by
# side), memory cells the peak growth over the file size. A goal is met when
# the median (memory: the ratio) is within it at every size measured.
goal_time() {  # json file, benchmark family, films: "fastest / median", or why not
  [ -s "$1" ] || { echo "not run"; return; }
  jq -r --arg p "$2/$3/" '
    [.benchmarks[] | select(.name | startswith($p))] as $r
    | if ($r | length) == 0 then "not run"
      elif $r[0].error_occurred == true then
        (if ($r[0].error_message | startswith("skipped")) then "skipped" else "error" end)
      else "\($r[0].ratio_of_min) \($r[0].ratio_median)" end' "$1" |
    awk 'NF == 2 && $1 ~ /^[0-9]/ { printf "%.2f / %.2f\n", $1, $2; next } { print }'
}
goal_memory() {  # jsonl file, films
  [ -s "$1" ] || { echo "not run"; return; }
  jq -r -s --argjson n "$2" '
    [.[] | select(.films == $n)] as $r
    | if ($r | length) == 0 then "not run"
      elif $r[0].skipped == true then "skipped"
      elif $r[0].complete != true then "error"
      else "\($r[0].peak_growth_ratio)" end' "$1" |
    awk '/^[0-9]/ { printf "%.2f\n", $1; next } { print }'
}
goal_judged() {  # cell: the figure a goal is judged by, or nothing
  case $1 in
    *" / "*) echo "${1##* / }" ;;
    [0-9]*) echo "$1" ;;
  esac
}
sizes="1000 100000 1000000 10000000"
label() { case $1 in 1000) echo 1k ;; 100000) echo 100k ;; 1000000) echo 1M ;; *) echo 10M ;; esac; }
goal_row() {  # operation, goal, kind (time/memory), file, family[, the sizes judged]
  local cells=() verdict=met measured='' n cell v
  for n in $sizes; do
    if [ -n "${6:-}" ] && [[ " $6 " != *" $n "* ]]; then
      cell="-"
    elif [ "$n" = 10000000 ] && ! grep -qx 10000000 <<<"$goal_sizes"; then
      cell="off"
    elif [ "$3" = time ]; then
      cell=$(goal_time "$4" "$5" "$n" || echo error)
    else
      cell=$(goal_memory "$4" "$n" || echo error)
    fi
    cells+=("$cell")
    v=$(goal_judged "$cell")
    if [ -n "$v" ]; then
      measured=1
      [ "$(verdict "$v" "$2")" = met ] || verdict=MISSED
    fi
  done
  [ -n "$measured" ] || verdict="not measured"
  printf '%-52s' "$1"
  printf ' %-13s' "${cells[@]}"
  printf ' <= %-5s %s\n' "$2" "$verdict"
}
echo
echo "== goals, one run on $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "   (time: fastest-runs ratio / median ratio; memory: peak growth / file size)"
printf '%-52s' "operation / its limit"
for n in $sizes; do printf ' %-13s' "$(label "$n")"; done
printf ' %s\n' "goal"
goal_row "load / read() + memchr line scan" 1.15 time "$out/file.json" BM_LoadGoal
# A big list is read by a few threads at once, each its own part, and where
# the kernel has transparent huge pages into them: the load beats that limit
# (one read() into a plain buffer).
huge=$(jq -r '[.benchmarks[] | select(.name | startswith("BM_LoadGoal/1000000/"))]
  | first // {} | (if .huge_pages == 1 then "huge pages" else "no huge pages" end)
    + ", \(.read_parts // "?") threads"' "$out/file.json" 2>/dev/null || echo "not run")
goal_row "load, 1M, 10M ($huge) / the same" 0.8 time "$out/file.json" BM_LoadGoal \
  "1000000 10000000"
goal_row "peak memory of a load / file size" 1.2 memory "$out/memory-goal.jsonl"
goal_row "save / write + fsync to a new file" 1.25 time "$out/file.json" BM_SaveGoal
goal_row "find, Cyrillic, any case, no match / memmem" 1.5 time "$out/find.json" BM_FindGoal
goal_row "paste of all rows / one-pass parse to one buffer" 3 time "$out/paste.json" BM_PasteGoal
goal_row "memory of a paste / file size of the rows" 3 memory "$out/paste-memory.jsonl"
startup_cell() {  # counter prefix ("" for shown, "mapped_" for mapped)
  [ -s "$out/startup.json" ] || { echo "not run"; return; }
  jq -r --arg p "$1" '
    .benchmarks[] | select(.name | startswith("BM_StartupRatio"))
    | if .error_occurred == true then "error"
      else "\(.[$p + "ratio_of_min"]) \(.[$p + "ratio_median"])" end' "$out/startup.json" |
    awk 'NF == 2 && $1 ~ /^[0-9]/ { printf "%.2f / %.2f\n", $1, $2; next } { print }'
}
for what in mapped shown; do
  startup=$(startup_cell "$( [ $what = mapped ] && echo mapped_)" || echo "not run")
  sv=$(goal_judged "$startup")
  printf '%-52s %-13s %-41s <= %-5s %s\n' "start-up to the main window $what / empty window" \
    "$startup" "(no list)" 1.1 "$( [ -n "$sv" ] && verdict "$sv" 1.1 || echo "not measured")"
done
# The history keeps an edit's records, not its text: what the edit of a long
# cell keeps, beyond the cell's new bytes, is judged.
edit=$(jq -r 'if .complete != true then "error"
  else "\(.peak_growth_ratio) \(.retained_ratio)" end' "$out/edit-memory.json" 2>/dev/null |
  awk 'NF == 2 && $1 ~ /^[0-9]/ { printf "%.2f / %.2f\n", $1, $2; next } { print }' || true)
[ -n "$edit" ] || edit="not run"
ev=$(goal_judged "$edit")
printf '%-52s %-13s %-41s <= %-5s %s\n' "edit of a 256 MB cell, peak / kept, / the cell" \
  "$edit" "(one cell)" 1.1 "$( [ -n "$ev" ] && verdict "$ev" 1.1 || echo "not measured")"
# Why a cell holds no figure.
jq -r '.benchmarks[] | select(.error_occurred == true)
  | "  \(.name | split("/")[0:2] | join("/")): \(.error_message)"' \
  "$out/file.json" "$out/find.json" "$out/paste.json" 2>/dev/null | grep Goal || true
jq -r -s '.[] | select(.skipped == true)
  | "  paste memory/\(.films): skipped, about \(.estimated_bytes / 1e8 | round / 10) GB needed, "
    + "\(.available_bytes / 1e8 | round / 10) GB free"' "$out/paste-memory.jsonl" 2>/dev/null || true
grep -qx 10000000 <<<"$goal_sizes" || echo "  10M: off (scripts/bench.sh --10m, or FILMBASE_BENCH_10M=1)"

[ -z "$failed" ] || exit 1
