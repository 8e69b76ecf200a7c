#!/bin/sh
# rich-tabs-shots.sh RICH_TABS_DEMO OUT_DIR: the tab window on a virtual display under a window
# manager, driven by xdotool: each of its three sheets renamed by a double click on its tab, the
# tabs scrolled with the "next" button, and a rich-text cell of the first sheet edited. Screenshots
# go into OUT_DIR; the script fails when a position the demo reports is missing.
set -eu
usage="usage: rich-tabs-shots.sh RICH_TABS_DEMO OUT_DIR"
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
log=$home/positions
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
sleep 1
QT_QPA_PLATFORM=xcb "$demo" >"$log" 2>/dev/null &
demo_pid=$!
sleep 2
shot() { import -window root "$out/$1.png"; }
# The latest reported position of an item ("tab 0", "next", "cell").
pos() { grep "^$1 " "$log" | tail -1 | awk '{print $(NF-1), $NF}'; }

for i in 0 1 2; do
  p=$(pos "tab $i"); [ -n "$p" ] || { echo "no position for tab $i" >&2; exit 1; }
  xdotool mousemove $p click 1; sleep 0.4
  p=$(pos "tab $i")
  xdotool mousemove $p click --repeat 2 --delay 80 1; sleep 0.5
  xdotool key ctrl+a type --delay 30 "Noise survey $((i + 1))"
  xdotool key Return; sleep 0.6
done
shot tab-window-renamed
# The splitter dragged left, so that the tabs need the scroll buttons.
p=$(pos splitter); [ -n "$p" ] || { echo "no position for the splitter" >&2; exit 1; }
set -- $p
xdotool mousemove $1 $2 mousedown 1; sleep 0.2; xdotool mousemove $(( $1 - 80 )) $2; sleep 0.2
xdotool mousemove 330 $2; sleep 0.2; xdotool mouseup 1; sleep 0.5
shot tab-window-narrow
p=$(pos next); [ -n "$p" ] || { echo "no position for the next button" >&2; exit 1; }
xdotool mousemove $p click 1; sleep 0.3; xdotool click 1; sleep 0.5
shot tab-window-scrolled
p=$(pos prev)
xdotool mousemove $p click 1; sleep 0.3; xdotool click 1; sleep 0.3; xdotool click 1; sleep 0.5
p=$(pos "tab 0")
xdotool mousemove $p click 1; sleep 0.6
p=$(pos cell); [ -n "$p" ] || { echo "no position for the cell" >&2; exit 1; }
xdotool mousemove $p click 1; sleep 0.3
xdotool type --delay 40 "Lmax 81.2 {peak} caf"; xdotool key eacute; sleep 0.5
shot rich-cell-editing
xdotool key Return; sleep 0.5
shot rich-cell-stored
