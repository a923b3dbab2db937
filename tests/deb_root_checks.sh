#!/usr/bin/env bash
# mmdebstrap's last hook in tests/deb_check.sh: in the fresh root ROOT, apt-get installs the
# package WORK/tovrainv.deb, its commands answer, and apt-get remove takes every file of
# WORK/files away again. Writes what it finds to WORK/root.log; fails when anything is wrong.
#   tests/deb_root_checks.sh ROOT WORK
set -u
root=$1
work=$2
touch "$work/root-checks-ran"
exec >"$work/root.log" 2>&1
failed=0
fail() {
    echo "FAIL (in the throw-away root): $*"
    failed=1
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

cp "$work/tovrainv.deb" "$root/tmp/tovrainv.deb"
if ! in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/tovrainv.deb \
    </dev/null >"$work/apt-install.log" 2>&1; then
    tail -20 "$work/apt-install.log"
    fail "apt-get install ./tovrainv.deb failed"
    exit 1
fi
echo "deb: apt-get installed the package into a fresh root"

version=$(in_root dpkg-query -W -f='${Version}' tovrainv)
commands=(tovrainv tovrainv-capture)
grep -qx /usr/bin/tovrainv-make "$work/files" && commands+=(tovrainv-make)
for command in "${commands[@]}"; do
    out=$(in_root "$command" --version 2>&1)
    [ "$out" = "$command $version" ] ||
        fail "$command --version: $out"
done
for page in "${commands[@]}"; do
    out=$(in_root man -w "$page" 2>&1) || fail "man -w $page: $out"
done
# The installed capture tool runs the whole silent show where the installed program lies.
out=$(in_root sh -c 'cd /usr/lib/tovrainv && tovrainv-capture --keys "n,space*5,esc"' 2>&1) ||
    fail "tovrainv-capture ran the show with status $?: $(echo "$out" | tail -2)"
[ $failed -eq 0 ] && echo "deb: ${commands[*]} and man -w answer there"

in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tovrainv </dev/null \
    >"$work/apt-remove.log" 2>&1 || fail "apt-get remove failed: $(tail -5 "$work/apt-remove.log")"
left=0
while read -r f; do
    if [ -e "$root$f" ] || [ -L "$root$f" ]; then
        fail "apt-get remove left $f"
        left=1
    fi
done <"$work/files"
[ $left -eq 0 ] && echo "deb: apt-get remove left none of its files"
exit $failed
