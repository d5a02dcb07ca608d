#!/bin/sh
# Installs a configured build into a new prefix and checks what a user's menu
# and shell need there: the command, the catalogues, the icon and a valid
# desktop entry that runs the installed command.
# usage: check_install.sh CMAKE BUILD_DIR
set -eu
cmake=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "$*" >&2; exit 1; }
[ -x "$prefix/bin/vaultkeep" ] || fail "no command $prefix/bin/vaultkeep"
[ -f "$prefix/lib/vaultkeep/locale/de/LC_MESSAGES/default.mo" ] || fail "no German catalogue"
[ -f "$prefix/lib/vaultkeep/Language.cfg" ] || fail "no language list"
# Scheduled tasks run through the scheduler's program beside the program.
[ -x "$prefix/lib/vaultkeep/vaultkeep-sched" ] || fail "no scheduler program beside the program"
[ -f "$prefix/share/icons/hicolor/scalable/apps/vaultkeep.svg" ] || fail "no icon"
for kind in restore verify cleanup; do
  [ -f "$prefix/share/icons/hicolor/scalable/apps/vaultkeep-$kind.svg" ] || fail "no icon of $kind shortcuts"
done
entry=$prefix/share/applications/vaultkeep.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
grep -qx 'Icon=vaultkeep' "$entry" || fail "the entry names another icon"
grep -qx "Exec=$prefix/bin/vaultkeep %F" "$entry" || fail "the entry runs another program: $(grep ^Exec= "$entry")"
# The installed command runs from its link and finds its catalogues beside it.
HOME=$tmp XDG_CONFIG_HOME=$tmp/cfg XDG_STATE_HOME=$tmp/state "$prefix/bin/vaultkeep" --help >"$tmp/help" 2>&1 ||
  fail "the installed command fails: $(cat "$tmp/help")"
[ -s "$tmp/help" ] || fail "the installed command says nothing to --help"
# A prefix that a desktop entry would have to quote gets the command by name.
odd=$tmp/my\ prefix
"$cmake" --install "$build" --prefix "$odd" >/dev/null
desktop-file-validate "$odd/share/applications/vaultkeep.desktop" || fail "desktop-file-validate refuses the entry of $odd"
grep -qx 'Exec=vaultkeep %F' "$odd/share/applications/vaultkeep.desktop" || fail "the entry of $odd runs: $(grep ^Exec= "$odd/share/applications/vaultkeep.desktop")"
echo "installed and checked in $prefix"
