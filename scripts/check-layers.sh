#!/usr/bin/env bash
# Fails when an include in ui/ reaches up: each folder may include its own
# and the folders below it, in this order from the top, and table/ none of
# them. With one order for all, no two folders can include each other.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(app access windows grid longcell base)
rank() {
    local i
    for i in "${!layers[@]}"; do [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }; done
    echo -1
}
fail=0
for dir in ui/*/; do
    from=$(basename "$dir")
    r=$(rank "$from")
    if ((r < 0)); then echo "ui/$from: a folder not in the order" >&2; fail=1; continue; fi
    while IFS=: read -r file line to; do
        t=$(rank "$to")
        if ((t >= 0 && t < r)); then
            echo "$file:$line: $from includes $to, which is above it" >&2
            fail=1
        fi
    done < <(grep -rnoE '(#include "|<header>)[a-z]+/' "$dir" --include='*.cpp' --include='*.h' \
        --include='*.ui' | sed -E 's/(#include "|<header>)//; s|/$||')
done
if grep -rnE '#include "(app|access|windows|grid|longcell|base)/' table/; then
    echo "table/ includes ui/" >&2
    fail=1
fi
if ((fail == 0)); then echo "ui/ includes run one way: ${layers[*]}, then table/"; fi
exit "$fail"
