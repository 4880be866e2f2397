#!/usr/bin/env bash
# Fails when a game subsystem includes a header of a layer above it (see game/README.md).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
layers=(core screen world level_base levels capture app)
rank() { for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done; echo 99; }
status=0
for from in "${layers[@]}"; do
    [ -d "$root/game/$from" ] || continue
    mine=$(rank "$from")
    while IFS= read -r hit; do
        file=${hit%%:*}
        to=$(sed -E 's/.*#include "game\/([a-z_]+)\/.*/\1/' <<<"$hit")
        if [ "$(rank "$to")" -gt "$mine" ]; then
            echo "${file#$root/}: $from includes game/$to (a higher layer)"
            status=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '#include "game/' "$root/game/$from" || true)
done
# Levels of one family do not reach into another's folder.
while IFS= read -r hit; do
    file=${hit%%:*}
    family=$(sed -E 's|.*/game/levels/([a-z_]+)/.*|\1|' <<<"$file")
    to=$(sed -E 's/.*#include "game\/levels\/([a-z_]+)\/.*/\1/' <<<"$hit")
    if [ "$family" != "$to" ]; then
        echo "${file#$root/}: levels/$family includes levels/$to"
        status=1
    fi
done < <(grep -rn --include='*.h' --include='*.cpp' '#include "game/levels/[a-z_]*/' "$root/game/levels" || true)
[ "$status" -eq 0 ] && echo "game layers: ok"
exit "$status"
