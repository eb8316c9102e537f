#!/usr/bin/env bash
# The packages as a user receives them, made from a build the way tools/release makes them.
#
#   package.sh make BUILD_DIR WORK GENERATOR...
#       makes the build's packages with CPack into WORK/packages and unpacks each into
#       WORK/unpacked/GENERATOR, its top folder removed
#   package.sh compare MANIFEST WORK GENERATOR
#       fails, showing the difference, unless the files in the package equal the manifest
#   package.sh render WORK GENERATOR
#       the unpacked renderer renders the default scene from another folder, with the module
#       unpacked beside it
#   package.sh man WORK GENERATOR
#       every unpacked program has a man page, and man shows each
set -euo pipefail

# The package of one generator, by its file name.
package_file() {
    local work=$1 generator=$2
    case $generator in
    ZIP) ls "$work"/packages/*.zip ;;
    TGZ) ls "$work"/packages/*.tar.gz ;;
    DEB) ls "$work"/packages/*.deb ;;
    *) echo "package.sh: no such generator '$generator'" >&2; exit 2 ;;
    esac
}

make_packages() {
    local build=$1 work=$2
    shift 2
    rm -rf "$work"
    mkdir -p "$work/packages"
    local generators
    generators=$(IFS=';'; echo "$*")
    cpack --config "$build/CPackConfig.cmake" -G "$generators" -B "$work/packages" >"$work/cpack.log" ||
        { cat "$work/cpack.log"; exit 1; }
    for generator in "$@"; do
        local package unpacked=$work/unpacked/$generator
        package=$(package_file "$work" "$generator")
        mkdir -p "$unpacked"
        if [[ $generator == DEB ]]; then
            dpkg-deb -x "$package" "$unpacked"
        else
            (cd "$unpacked" && cmake -E tar xf "$package")
            # The archive's one top folder, named after the package.
            local top
            top=$(basename "$package" | sed -E 's/\.(zip|tar\.gz)$//')
            [[ -d $unpacked/$top ]] || { echo "$package has no top folder $top"; exit 1; }
            mv "$unpacked/$top"/* "$unpacked/" && rmdir "$unpacked/$top"
        fi
    done
}

compare_with_manifest() {
    local manifest=$1 work=$2 generator=$3 root
    root=$work/unpacked/$generator
    [[ $generator == DEB ]] && root=$root/usr
    if ! diff -u --label "$manifest" --label "$(package_file "$work" "$generator")" \
        <(grep -v '^#' "$manifest") <(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort); then
        echo "The package's files (+) differ from the manifest's (-): change the install or the manifest."
        exit 1
    fi
}

render_from_elsewhere() {
    local root=$1/unpacked/$2 elsewhere=$1/elsewhere-$2
    rm -rf "$elsewhere"
    mkdir -p "$elsewhere/out"
    local summary
    summary=$(cd "$elsewhere" &&
        env -i PATH=/usr/bin:/bin "$root/bin/vantorel-render" --width 24 --height 16 --samples 1 -o out/)
    grep -qx "module  $root/lib/vantorel/Vantorel.p" <<<"$summary" ||
        { echo "$summary"; echo "not the packaged module"; exit 1; }
    [[ -s $elsewhere/out/vantorel.png ]] || { echo "no picture"; exit 1; }
}

show_man_pages() {
    local root=$1/unpacked/$2
    [[ $2 == DEB ]] && root=$root/usr
    local program page
    for program in "$root"/bin/*; do
        page=$root/share/man/man1/$(basename "$program").1
        [[ -f $page ]] || { echo "no man page for $program"; exit 1; }
        MANWIDTH=80 man -l "$page" 2>&1 | grep -q "^NAME" || { echo "man -l $page shows no page"; exit 1; }
    done
}

command=$1
shift
case $command in
make) make_packages "$@" ;;
compare) compare_with_manifest "$@" ;;
render) render_from_elsewhere "$@" ;;
man) show_man_pages "$@" ;;
*) echo "package.sh: unknown command '$command'" >&2; exit 2 ;;
esac
