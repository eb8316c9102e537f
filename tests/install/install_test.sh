#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs what was installed: the renderer must find the
# installed module by itself, and the inspector must accept it.
#
#   install_test.sh BUILD_DIR WORK
set -euo pipefail

build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null

render=$work/prefix/bin/vantorel-render
module=$(find "$work/prefix" -name Vantorel.p)
[[ -x $render && -x $work/prefix/bin/vantorel-inspect ]] || { echo "programs not installed"; exit 1; }
[[ $module == "$work/prefix/lib"*"/vantorel/Vantorel.p" ]] || { echo "module at '$module'"; exit 1; }

mkdir -p "$work/out"
summary=$(cd "$work" && "$render" --width 24 --height 16 --samples 1 -o out/)
grep -qx "module  $module" <<<"$summary" || { echo "$summary"; echo "not the installed module"; exit 1; }
[[ -s $work/out/vantorel.png ]] || { echo "no picture"; exit 1; }
"$work/prefix/bin/vantorel-inspect" "$module" >/dev/null
"$render" --version
