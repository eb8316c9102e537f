#!/usr/bin/env bash
# Installs the build into a fresh prefix, stripped, and runs what was installed: every tool is
# there with its man page, the renderer finds the installed module by itself, and the inspector
# accepts it.
#
#   install_test.sh BUILD_DIR WORK
set -euo pipefail

build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null

render=$work/prefix/bin/vantorel-render
module=$(find "$work/prefix" -name Vantorel.p)
[[ $module == "$work/prefix/lib"*"/vantorel/Vantorel.p" ]] || { echo "module at '$module'"; exit 1; }
tools=(vantorel-render vantorel-inspect vantorel-stmap vantorel-explore)
# The lens matcher is built where OpenCV and Ceres Solver are.
[[ -x $build/tools/match/vantorel-match ]] && tools+=(vantorel-match)
for tool in "${tools[@]}"; do
    program=$work/prefix/bin/$tool
    [[ -x $program ]] || { echo "$tool not installed"; exit 1; }
    [[ -f $work/prefix/share/man/man1/$tool.1 ]] || { echo "no man page of $tool"; exit 1; }
done
for file in "$work"/prefix/bin/* "$module"; do
    if readelf -S "$file" | grep -q '\.debug_\|\.symtab'; then
        echo "$file is not stripped"
        exit 1
    fi
done

mkdir -p "$work/out"
summary=$(cd "$work" && "$render" --width 24 --height 16 --samples 1 -o out/)
grep -qx "module  $module" <<<"$summary" || { echo "$summary"; echo "not the installed module"; exit 1; }
[[ -s $work/out/vantorel.png ]] || { echo "no picture"; exit 1; }
"$work/prefix/bin/vantorel-inspect" "$module" >/dev/null
(cd "$work" && "$work/prefix/bin/vantorel-stmap" --quiet --width 24 --height 16 -o out/map.exr)
exrheader "$work/out/map.exr" >/dev/null
"$render" --version
# The installed matcher matches OpenCV's sample photos (opencv-doc) through the installed module.
photos=/usr/share/doc/opencv-doc/examples/data
if [[ " ${tools[*]} " == *" vantorel-match "* && -f $photos/left01.jpg && ${VANTOREL_RUN_MATCH:-1} == 1 ]]; then
    (cd "$work" && "$work/prefix/bin/vantorel-match" --quiet --board=9x6 --save-camera=out/lens.txt \
        "$photos/left01.jpg" "$photos/left02.jpg")
    [[ -s $work/out/lens.txt ]] || { echo "the installed matcher wrote no camera"; exit 1; }
fi
