#!/usr/bin/env bash
# Each manual page (man/NAME.SECTION.scd) documents exactly the options its command's --help
# names. On the --help side an option is a name in the usage lines or one that a line of the
# option list starts with, up to its description (`-o DIR, --output DIR  ...` names both); on
# the page's, one that starts a line of its own in bold (*--name*), the way
# every option's entry does. A page whose command this build does not make is skipped, saying
# so; tovrainv and tovrainv-capture are always built.
#   tests/man_options_check.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
failed=0
checked=0

help_options() {
    awk '
        tolower($0) ~ /^usage:/ { usage = 1 }
        usage && tolower($0) !~ /^usage:/ && !/^       / { usage = 0 }
        usage { print; next }
        /^ *-/ { line = $0; sub(/^ +/, "", line); sub(/  .*/, "", line); print " " line }
    ' | grep -oE '(^|[][ |,])--?[a-z][a-z0-9-]*' | sed 's/^[][ |,]//' | sort -u
}
page_options() {
    grep -E '^\*-' "$1" | grep -oE '\*--?[a-z][a-z0-9-]*\*' | tr -d '*' | sort -u
}

for page in "$source"/man/*.scd; do
    name=$(basename "$page" .scd)
    command=${name%.*}
    binary=$build/$command
    [ "$command" = tovrainv ] && binary=$build/tovrainv.exe
    if [ ! -x "$binary" ]; then
        case $command in
        tovrainv | tovrainv-capture) echo "FAIL: $binary is not built" && failed=1 ;;
        *) echo "skipped: $name, whose command $binary is not built" ;;
        esac
        continue
    fi
    if ! help=$("$binary" --help 2>&1); then
        echo "FAIL: $binary --help failed: $help"
        failed=1
        continue
    fi
    from_help=$(printf '%s\n' "$help" | help_options)
    from_page=$(page_options "$page")
    if [ -z "$from_help" ]; then
        echo "FAIL: found no options in $command --help"
        failed=1
    fi
    for option in $(comm -23 <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page")); do
        echo "FAIL: $command --help names $option, which man/$name.scd does not document"
        failed=1
    done
    for option in $(comm -13 <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page")); do
        echo "FAIL: man/$name.scd documents $option, which $command --help does not name"
        failed=1
    done
    checked=$((checked + 1))
done
[ $failed -eq 0 ] && echo "PASS: the options of $checked manual pages match their commands' --help"
exit $failed
