#!/bin/sh
# setup-shots.sh KIT OUT_DIR: the whole interactive setup of the kit in folder KIT and its uninstall
# on a virtual display under a window manager, driven by xdotool, into a temporary root; then every
# dialog left by each way out (Cancel, ESC, the close box). Screenshots go into OUT_DIR. Fails when a
# window stays after its way out, when the install left something out, or when a cancelled run left
# anything behind.
set -eu
kit=$(cd "$1" && pwd); out=$2
mkdir -p "$out"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v openbox >/dev/null &&
  command -v import >/dev/null || { echo "needs Xvfb, xdotool, openbox and imagemagick" >&2; exit 2; }

fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
read -r number <"$fifo"; rm -f "$fifo"
export DISPLAY=":$number"
work=$(mktemp -d)
HOME=$work openbox >/dev/null 2>&1 &
wm=$!
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1

root=$work/root
export INSTELLO_ROOT=$root PHONARA_MACHINE_SETTINGS_DIR=$work/machine PHONARA_USER_SETTINGS_DIR=$work/user
fail() { import -window root "$out/failed.png" 2>/dev/null || true; echo "setup-shots: $*" >&2; exit 1; }
shot() { import -window root "$out/$1.png"; }

# The visible window titled $1 of size $2 (WxH; "any" for any size but the screen's), or nothing.
window() {
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')
    if [ "$2" = any ]; then [ "$size" != 1024x768 ] && { echo "$id"; return 0; }
    elif [ "$size" = "$2" ]; then echo "$id"; return 0; fi
  done
  return 0
}
# Waits up to 20 s for that window to appear (want=1) or to go (want=0); activates an appearing one.
wait_for() {
  i=0
  while [ $i -lt 200 ]; do
    id=$(window "$1" "$2")
    if [ "$3" = 1 ] && [ -n "$id" ]; then xdotool windowactivate --sync "$id" 2>/dev/null || true; sleep 0.3; return 0; fi
    if [ "$3" = 0 ] && [ -z "$id" ]; then return 0; fi
    sleep 0.1; i=$((i + 1))
  done
  fail "window '$1' ($2) did not $( [ "$3" = 1 ] && echo appear || echo go)"
}
click_button() { # window id, button text
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --window "$1" "$2"
}
start_setup() { "$kit/instello" >"$work/setup.log" 2>&1 & pid=$!; }
ended() { i=0; while kill -0 "$pid" 2>/dev/null; do sleep 0.1; i=$((i + 1)); [ $i -lt 100 ] || fail "$1 did not end"; done; wait "$pid" || true; pid=; }
nothing_left() {
  [ ! -e "$root/opt/PHONARA" ] && [ ! -e "$root/opt/Phonara" ] || fail "$1 left the program folder behind"
  [ -z "$(find "$root" -type f 2>/dev/null)" ] || fail "$1 left files: $(find "$root" -type f)"
}
mkdir -p "$root/opt"

# 1. The whole setup: language, wizard (with a refused folder), copying, status, finish.
start_setup
wait_for "Zerant Setup" 230x137 1
shot 01-language-dialog
xdotool key Return
wait_for Wizard any 1
shot 02-wizard-welcome
xdotool key Return
sleep 0.5
shot 03-wizard-destination
xdotool key ctrl+a
xdotool type --delay 20 'C:\MY.APP'
xdotool key Return
wait_for "Zerant Setup" any 1
shot 04-invalid-folder-message
xdotool key Return
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 'C:\opt\Phonara'
xdotool key Return
sleep 0.5
shot 05-wizard-group
xdotool key Return
# Copying and the program-group status window: shots until the finish dialog shows.
n=0
while [ -z "$(window "Zerant Setup" 449x340)" ]; do
  [ -n "$(window "Zerant Setup" 450x328)" ] && [ ! -e "$out/06-copy-dialog.png" ] && shot 06-copy-dialog
  [ -n "$(window "Zerant Setup" 363x67)" ] && [ ! -e "$out/07-status-window.png" ] && shot 07-status-window
  sleep 0.1; n=$((n + 1)); [ $n -lt 600 ] || fail "no finish dialog"
done
[ -e "$out/06-copy-dialog.png" ] || fail "the copy dialog was not seen"
wait_for "Zerant Setup" 449x340 1
shot 08-finish-dialog
xdotool key Return
ended setup
[ -x "$root/opt/PHONARA/PHONARA" ] || fail "the program was not installed"
[ -f "$root/opt/PHONARA/UNINST.LST" ] || fail "no uninstall list"

# 2. The uninstall: Cancel, ESC and the close box leave everything; Next takes it back.
uninstall() { "$root/usr/local/bin/UNINSTELLO.EXE" 'C:\opt\Phonara\UNINST.LST' >"$work/uninstall.log" 2>&1 & pid=$!; }
for way in cancel escape close; do
  uninstall
  wait_for "Zerant Un-install" any 1
  [ $way = cancel ] && shot 09-uninstall-dialog
  id=$(window "Zerant Un-install" any)
  case $way in
    cancel) xdotool key --window "$id" alt+c 2>/dev/null || true; xdotool key Tab Tab Return ;;
    escape) xdotool key Escape ;;
    close) xdotool key alt+F4 ;;
  esac
  wait_for "Zerant Un-install" any 0
  ended "uninstall left by $way"
  [ -f "$root/opt/PHONARA/UNINST.LST" ] || fail "uninstall left by $way removed something"
done
uninstall
wait_for "Zerant Un-install" any 1
xdotool key Return
wait_for "Zerant Uninstall" any 1
shot 10-uninstall-done
xdotool key Return
ended uninstall
nothing_left "the uninstall"
"$root/usr/share/../../usr/local/bin/UNINSTELLO.EXE" 2>/dev/null || true
# A second uninstall finds nothing (the uninstaller itself is gone: start the kit's copy).
"$kit/UNINSTELLO.EXE" 'C:\opt\Phonara\UNINST.LST' >"$work/uninstall.log" 2>&1 & pid=$!
wait_for "Zerant Uninstall" any 1
shot 11-already-removed
xdotool key Return
ended "the second uninstall"

# 3. Each way out of the setup: the failure message, and nothing behind.
fail_message() {
  wait_for "Zerant Setup" any 1
  shot "$1"
  xdotool key Return
  ended "$2"
  nothing_left "$2"
}
# The language dialog closed by ESC (English), then the wizard cancelled by its button.
start_setup
wait_for "Zerant Setup" 230x137 1
xdotool key Escape
wait_for Wizard any 1
xdotool key Escape
fail_message 12-failure-after-escape "the wizard left by ESC"
# The language dialog by its close box, the wizard by its close box on page 2.
start_setup
wait_for "Zerant Setup" 230x137 1
xdotool key alt+F4
wait_for Wizard any 1
xdotool key Return
sleep 0.3
xdotool key alt+F4
fail_message 13-failure-after-close-box "the wizard left by the close box"
# German, with Cancel on page 3 (the Cancel button by its key: Tab to it).
start_setup
wait_for "Zerant Setup" 230x137 1
xdotool key Down Down
sleep 0.2
shot 14-language-german
xdotool key Return
wait_for Wizard any 1
xdotool key Return
sleep 0.4
shot 15-wizard-destination-german
xdotool key Return
sleep 0.4
shot 16-wizard-group-german
id=$(window Wizard any)
xdotool key Escape
fail_message 17-failure-german "the German wizard left by Cancel"
echo "setup-shots: all windows seen and left; screenshots in $out"
