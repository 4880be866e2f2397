#!/usr/bin/env bash
# Adds deb-src entries beside the machine's deb entries (the same archives,
# suites and components, whatever they are), so `apt-get source` finds the
# packages our web and arm64 builds compile from source. Does nothing when
# source entries are there already. Uses sudo for apt when not root.
set -euo pipefail

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

derive_deb822() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        case "$f" in */wompy-deb-src.sources) continue ;; esac
        awk 'BEGIN { RS = ""; ORS = "" }
             {
               n = split($0, lines, "\n"); types = ""; enabled = 1
               for (i = 1; i <= n; i++) {
                 if (lines[i] ~ /^Types:/) types = lines[i]
                 if (lines[i] ~ /^Enabled:[ \t]*(no|false)/) enabled = 0
               }
               if (!enabled || types !~ /(^Types:|[ \t])deb([ \t]|$)/) next
               for (i = 1; i <= n; i++) {
                 if (lines[i] ~ /^#/) continue
                 if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
                 print lines[i] "\n"
               }
               print "\n"
             }' "$f"
    done
}
derive_one_line() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        case "$f" in */wompy-deb-src.list) continue ;; esac
        sed -n 's/^[[:space:]]*deb[[:space:]]\{1,\}/deb-src /p' "$f"
    done
}
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:'; then
    echo "deb-src.sh: adding deb-src entries beside the machine's deb entries"
    tmp=$(mktemp -d)
    derive_deb822 >"$tmp/wompy-deb-src.sources"
    derive_one_line >"$tmp/wompy-deb-src.list"
    for f in wompy-deb-src.sources wompy-deb-src.list; do
        if [ -s "$tmp/$f" ]; then
            $sudo install -m 0644 "$tmp/$f" "/etc/apt/sources.list.d/$f"
        fi
    done
    rm -rf "$tmp"
    $sudo apt-get update -qq
fi
