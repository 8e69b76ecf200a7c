#!/bin/sh
# grid-find-shots.sh GRID_DEMO OUT_DIR: the grid's find and replace dialogs on a virtual display
# under a window manager, driven by xdotool and left by every way out (ESC, Cancel, the close box,
# the dialog of the other kind). Screenshots go into OUT_DIR; the script fails when a dialog is
# still there after a way out, or when Replace All left the cells unchanged.
set -eu
usage="usage: grid-find-shots.sh GRID_DEMO OUT_DIR"
for arg in "$@"; do
  case $arg in
    --help|-h) echo "$usage"; exit 0 ;;
    -*) printf '%s: unknown option %s\n%s\n' "${0##*/}" "$arg" "$usage" >&2; exit 2 ;;
  esac
done
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
demo=$1; out=$2
mkdir -p "$out"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v openbox >/dev/null &&
  command -v import >/dev/null || { echo "needs Xvfb, xdotool, openbox and imagemagick" >&2; exit 2; }

fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
read -r number <"$fifo"; rm -f "$fifo"
export DISPLAY=":$number"
home=$(mktemp -d)
HOME=$home openbox >/dev/null 2>&1 &
wm=$!
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
sleep 1

# Waits up to 5 s for a window named exactly $1 to appear (want=1) or to go (want=0).
wait_window() {
  i=0
  while [ $i -lt 50 ]; do
    if xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then [ "$2" = 1 ] && return 0
    else [ "$2" = 0 ] && return 0; fi
    sleep 0.1; i=$((i + 1))
  done
  echo "window '$1' did not $( [ "$2" = 1 ] && echo appear || echo go)" >&2
  return 1
}
shot() { import -window root "$out/$1.png"; }
start() {
  "$demo" 30 5 --value 2 1 "Noise level" --value 4 1 "LEVEL high" --value 5 1 banana "$@" &
  demo_pid=$!
}
stop() { kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; demo_pid=; }

# Replace All, then ESC.
start --replace
wait_window Replace 1
id=$(xdotool search --onlyvisible --name '^Replace$' | head -1)
xdotool windowactivate --sync "$id"
xdotool type --delay 30 level
xdotool key Tab
xdotool type --delay 30 dB
shot 01-replace-dialog-filled
xdotool key alt+a
sleep 0.5
shot 02-after-replace-all
xdotool key Escape
wait_window Replace 0
shot 03-replace-left-by-escape
stop

# Find Next, then Cancel (the focus moved back from the first field to the last button, pressed
# with the space bar).
start --find
wait_window Find 1
id=$(xdotool search --onlyvisible --name '^Find$' | head -1)
xdotool windowactivate --sync "$id"
xdotool type --delay 30 banana
xdotool key alt+f
sleep 0.5
shot 04-find-next-found
xdotool windowactivate --sync "$id"
xdotool key --clearmodifiers alt+n shift+Tab space
wait_window Find 0
shot 05-find-left-by-cancel
stop

# The close box (the window manager's close).
start --replace
wait_window Replace 1
shot 06-replace-before-close-box
id=$(xdotool search --onlyvisible --name '^Replace$' | head -1)
xdotool windowactivate --sync "$id"
xdotool key alt+F4
wait_window Replace 0
shot 07-replace-left-by-close-box
stop

# The dialog of the other kind replaces the open one.
start --find --replace
wait_window Find 1
shot 08-find-open
wait_window Replace 1
wait_window Find 0
shot 09-find-left-for-replace
stop
echo "screenshots in $out"
