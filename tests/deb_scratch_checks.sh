#!/usr/bin/env bash
# Where no throw-away Debian root can be made (tests/deb_check.sh): dpkg --root installs the
# package WORK/tovrainv.deb into a scratch directory, without its dependencies (the host has
# them). The package has no maintainer scripts to run there: each file lies where it should with
# the bytes of its md5sums, the commands answer from there with the host's libraries, the
# manual pages are found, and dpkg --root --remove takes every file of WORK/files away again.
#   tests/deb_scratch_checks.sh WORK
set -u
work=$1
root=$work/scratch
failed=0
fail() {
    echo "FAIL (in the scratch root): $*"
    failed=1
}

mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg-deb --ctrl-tarfile "$work/tovrainv.deb" | tar -t | sed 's|^\./||' | grep . | sort >"$work/control-members"
scripts=$(grep -E '^(preinst|postinst|prerm|postrm|config)$' "$work/control-members")
[ -z "$scripts" ] || fail "the package has maintainer scripts, which this check does not run: $scripts"
dpkg_root() { dpkg --root="$root" --force-depends --force-not-root --log=/dev/null "$@"; }
if ! dpkg_root --install "$work/tovrainv.deb" >"$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"
    fail "dpkg --root --install failed"
    exit 1
fi
echo "deb: dpkg --root installed the package into a scratch directory"
(cd "$root" && dpkg-deb --info "$work/tovrainv.deb" md5sums | md5sum --quiet -c -) >"$work/md5.log" 2>&1 ||
    fail "installed files differ from the package's md5sums: $(head -3 "$work/md5.log")"

commands=(tovrainv tovrainv-capture)
grep -qx /usr/bin/tovrainv-make "$work/files" && commands+=(tovrainv-make)
for command in "${commands[@]}"; do
    out=$("$root/usr/bin/$command" --version 2>&1)
    [ "$out" = "$command $(dpkg-deb -f "$work/tovrainv.deb" Version)" ] || fail "$command --version: $out"
done
for page in "${commands[@]}"; do
    out=$(MANPATH="$root/usr/share/man" man -w "$page" 2>&1) && [[ $out == "$root"/* ]] ||
        fail "man -w $page: $out"
done
out=$(cd "$root/usr/lib/tovrainv" && "$root/usr/bin/tovrainv-capture" --keys "n,space*5,esc" 2>&1) ||
    fail "tovrainv-capture ran the show with status $?: $(echo "$out" | tail -2)"
[ $failed -eq 0 ] && echo "deb: ${commands[*]} and man -w answer there"

dpkg_root --remove tovrainv >"$work/dpkg.log" 2>&1 || fail "dpkg --root --remove failed: $(cat "$work/dpkg.log")"
left=0
while read -r f; do
    if [ -e "$root$f" ] || [ -L "$root$f" ]; then
        fail "dpkg --remove left $f"
        left=1
    fi
done <"$work/files"
[ $left -eq 0 ] && echo "deb: dpkg --remove left none of its files"
exit $failed
