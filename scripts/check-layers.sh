#!/usr/bin/env bash
# Fails when an include reaches up. In ui/ and in table/ each folder (room)
# may include its own and the rooms below it, in the order given here from
# the top; table/ includes nothing of ui/. With one order for all, no two
# rooms can include each other. table/'s headers are named from table/
# ("model/FilmTable.h") wherever they are included.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0

# rank NAME ROOMS...: the place of NAME in ROOMS, or -1.
rank() {
    local name=$1 i=0
    shift
    for room in "$@"; do [[ $room == "$name" ]] && { echo "$i"; return; }; ((i += 1)); done
    echo -1
}

# check TOP ROOMS...: every file under TOP/<room>/ includes only its own
# room and those after it in ROOMS.
check() {
    local top=$1 dir from r t file line to
    shift
    for dir in "$top"/*/; do
        from=$(basename "$dir")
        r=$(rank "$from" "$@")
        if ((r < 0)); then echo "$top/$from: a room not in the order" >&2; fail=1; continue; fi
        while IFS=: read -r file line to; do
            t=$(rank "$to" "$@")
            if ((t >= 0 && t < r)); then
                echo "$file:$line: $from includes $to, which is above it" >&2
                fail=1
            fi
        done < <(grep -rnoE '(#include ["<]|<header>)[a-z]+/' "$dir" --include='*.cpp' \
            --include='*.h' --include='*.ui' | sed -E 's/(#include ["<]|<header>)//; s|/$||')
    done
}

ui_rooms=(app access windows grid longcell base)
table_rooms=(query file save model text)
check ui "${ui_rooms[@]}"
check table "${table_rooms[@]}"

# Until the sort moves into query/, these stay at table/'s root and name the
# rooms' headers without their room; nothing else may.
unroomed=(table/FilmOrder.cpp table/FilmOrder.h tests/table/FilmOrderTest.cpp bench/bench_order.cpp)
for file in table/*.cpp table/*.h; do
    if [[ " ${unroomed[*]} " != *" $file "* ]]; then
        echo "$file: outside table/'s rooms" >&2
        fail=1
    fi
done

# Within table/, every quoted include names a room; the save's two systems
# never include each other.
while IFS= read -r hit; do
    echo "$hit: not named from a room of table/" >&2
    fail=1
done < <(grep -rnE '#include "' table/*/ | grep -vE "#include \"($(
    IFS='|'
    echo "${table_rooms[*]}"
))/")
if grep -rnE '#include ["<]save/win/' table/save/posix/ ||
    grep -rnE '#include ["<]save/posix/' table/save/win/; then
    echo "the save's posix/ and win/ include each other" >&2
    fail=1
fi

# Nowhere is a room's header included by its bare name.
names=$(find table/*/ -name '*.h' -printf '%f\n' | sort -u | sed 's/\./\\./' | paste -sd'|')
while IFS= read -r hit; do
    [[ " ${unroomed[*]} " == *" ${hit%%:*} "* ]] && continue
    echo "$hit: a header of table/ without its room" >&2
    fail=1
done < <(grep -rnE "#include [\"<]($names)[\">]" table ui tests bench --include='*.cpp' \
    --include='*.h' || true)

if grep -rnE '#include ["<](app|access|windows|grid|longcell|base)/' table/; then
    echo "table/ includes ui/" >&2
    fail=1
fi
# The core is standard C++: Qt is the windows' (and the tests') alone.
if grep -rnE '#include <Q[A-Za-z]*>' table/; then
    echo "table/ includes Qt" >&2
    fail=1
fi
if ((fail == 0)); then
    echo "includes run one way: ui/ ${ui_rooms[*]}, then table/ ${table_rooms[*]}"
fi
exit "$fail"
