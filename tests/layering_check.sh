#!/bin/bash
# The layers of the tree: the machine's stand-ins (machine/) include nothing of the program
# or the hosts above them, and the program (main/ display/ store/ scenes/ music/) includes
# nothing of the hosts; neither includes a host's own library (SDL, emscripten); what the hosts
# share (hosts/common/) includes no one host; nothing but the maker's own front doors (maker/)
# includes them; the headless host includes nothing of the capture tool above it
# (hosts/headless/capture/); in the browser host only the two files that read the program's
# screen back include the program. Lists every include that breaks this and fails, or prints
# nothing and succeeds.
# Usage: layering_check.sh SOURCE_DIR
set -u
cd "${1:?usage: layering_check.sh SOURCE_DIR}" || exit 2
program=(main display store scenes music)
for dir in machine "${program[@]}" hosts/common; do
    [ -d "$dir" ] || { echo "layering: $dir/ is missing" >&2; exit 2; }
done

wrong=0
include='[[:space:]]*#[[:space:]]*include[[:space:]]*'
# Prints the includes in the C++ sources under the given folders that match the extended
# regex PATTERN but not ALLOWED (may be empty), each line "file:line: text    <- WHY".
report() {
    local why=$1 pattern=$2 allowed=$3
    shift 3
    local found
    found=$(grep -rnE --include='*.cpp' --include='*.h' "^$include$pattern" "$@" |
        { if [ -n "$allowed" ]; then grep -vE ":[0-9]+:$include$allowed"; else cat; fi; })
    if [ -n "$found" ]; then
        printf '%s\n' "$found" | sed "s|\$|    <- $why|" >&2
        wrong=1
    fi
}
report "machine/ includes only machine/" '"' '"machine/' machine
report "the program includes no host" '"(hosts|tests|tools|bench)/' '' "${program[@]}"
report "no host library below the hosts" '<(SDL|emscripten)' '' machine "${program[@]}"
report "hosts/common/ includes no one host" '"hosts/(sdl|headless|web)/|<(SDL|emscripten)' '' \
    hosts/common
# The headless host knows nothing of the capture tool that stands on it.
report "the headless host includes nothing of the capture tool" '"hosts/headless/capture/' '' \
    $(find hosts/headless -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h')
# The browser host reads what the program shows (the text buffer's dialogue, the stored page
# text) in web_screen.cpp and web_steps.cpp; the rest of it stands on the machine alone.
mapfile -t web_files < <(find hosts/web \( -name '*.cpp' -o -name '*.h' \) |
    grep -vE '^hosts/web/web_(screen|steps)[.]cpp$' | sort)
program_dirs=$(IFS='|'; echo "${program[*]}")
report "only the browser host's screen readers include the program" "\"($program_dirs)/" '' \
    "${web_files[@]}"
# The maker's front doors stand above everything else; nothing includes them.
report "nothing includes the maker" '"maker/' '' machine "${program[@]}" hosts tools
exit $wrong
