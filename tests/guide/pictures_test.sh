#!/usr/bin/env bash
# Renders the guide's pictures again with this build's renderer and module and compares each with
# the one in the tree: a change in the camera that changes a picture must come with the pictures
# made anew (bash tools/guide-pictures). Small differences of rounding between compilers are
# allowed: at most 1 % root-mean-square difference per picture.
#
#   pictures_test.sh SOURCE_DIR RENDERER WORK
set -euo pipefail

source=$1 renderer=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
bash "$source/tools/guide-pictures" --quiet "--renderer=$renderer" "$work"

status=0
for committed in "$source"/docs/guide/*.png; do
    name=$(basename "$committed")
    fresh=$work/$name
    [[ -f $fresh ]] || { echo "$name: tools/guide-pictures no longer makes it"; status=1; continue; }
    # compare prints the normalised difference in parentheses, and exits 1 when the pictures differ.
    difference=$(compare -metric RMSE "$committed" "$fresh" null: 2>&1 || true)
    normalised=$(sed -nE 's/.*\(([0-9.e+-]+)\).*/\1/p' <<<"$difference")
    if [[ -z $normalised ]] || ! awk -v d="$normalised" 'BEGIN { exit !(d <= 0.01) }'; then
        echo "$name differs from a fresh render: $difference (run bash tools/guide-pictures)"
        status=1
    fi
done
for fresh in "$work"/*.png; do
    [[ -f $source/docs/guide/$(basename "$fresh") ]] ||
        { echo "$(basename "$fresh") is made but not in docs/guide"; status=1; }
done
exit $status
