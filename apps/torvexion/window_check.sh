#!/bin/bash
# The game in a real window: argument 1 is the game, argument 2 a folder of
# the check's own (made afresh; kept after a failure for a look).
#
# Starts an X server without a screen (Xvfb) on a display number it picks
# itself, reachable only through local sockets with a cookie of this run's
# own, and runs the game there with "-frames 300", a fixed frame step, a
# home and user folders of its own, from the check's folder: a link to the
# program in bin/ beside links to its data and shaders, so that what the
# game writes beside its program (a Print Screen shot, when no shot folder
# is configured) lands there. Once the window exists it gets the keyboard
# focus (no window manager runs); once the level has started, W is held
# down and Print Screen pressed, and W let go when the run has ended. Then
# the run must have ended by its frame count ("window run: 300 frames ...",
# exit 0), and Print Screen (the command "screenshot" of the debug input
# context the demo's main script switches on) must have written one shot.
#
# The window draws on OpenGL, on Mesa's software renderer (the whole check:
# 5 to 8 s, 13 s on two cores, 18 s there in the sanitizer build). On the
# null device (TVX_VIDEO=null) the 300 frames were over before xdotool had
# found the window.
#
# The game runs once, with the square-root estimate as the processor gives
# it: nothing checked here depends on the estimate's last bits.
#
# Exit code 77 (a skip) where Xvfb, xdotool or xauth is missing or the
# server does not start; every wait is bounded.
set -u
program=$1
work=$2
skip=77

# The walker moves while W is held: the first and the last of the lines
# "player: walker at (X, Y, Z)" on stderr differ. Off until the keyboard
# drives the player.
check_walker_moves=0

for tool in Xvfb xdotool xauth; do
  if ! command -v "$tool" >/dev/null; then
    echo "window check skipped: $tool is not installed (./dev test installs it)"
    exit $skip
  fi
done

rm -rf "$work"
mkdir -p "$work/bin" "$work/home/docs" "$work/home/config" "$work/home/cache" || exit 1
built=$(dirname "$program")
ln "$program" "$work/bin/torvexion" 2>/dev/null || cp "$program" "$work/bin/torvexion" || exit 1
for sibling in PREBUILD preload SHADERS_2; do
  [ -e "$built/../$sibling" ] && ln -s "$(cd "$built/.." && pwd)/$sibling" "$work/$sibling"
done

server=""
game=""
follower=""
# Whatever happens, neither the server nor the game outlives the check
# (timeout passes the signal on to the game and kills it 10 s later if it
# is still there).
cleanup() {
  [ -n "$game" ] && kill -TERM "$game" 2>/dev/null
  [ -n "$follower" ] && kill -TERM "$follower" 2>/dev/null
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# fail MESSAGE: the message, what the game wrote, exit 1.
fail() {
  echo "window check: $1" >&2
  for part in out err; do
    [ -s "$work/$part.log" ] && { echo "--- game's std$part (the end):" >&2; tail -n 40 "$work/$part.log" >&2; }
  done
  exit 1
}

# The server's cookie, for any display number (the number is known only
# once the server runs): a wildcard entry of the private authority file.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
(umask 077 && : >"$work/xauthority") || exit 1
echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" |
  xauth -q -f "$work/xauthority" nmerge - || exit 1

# The server writes its display number to the FIFO once it accepts
# clients; end of file or silence means it did not start.
mkfifo "$work/display" || exit 1
Xvfb -displayfd 3 -nolisten tcp -auth "$work/xauthority" -screen 0 1024x768x24 \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
exec 4<"$work/display"
if ! IFS= read -r -t 30 number <&4 || [ -z "$number" ]; then
  echo "window check skipped: Xvfb did not start ($(tail -n 1 "$work/xvfb.log"))"
  exit $skip
fi
exec 4<&-
export DISPLAY=":$number" XAUTHORITY="$work/xauthority"

# The game's stdout and stderr go to out.log and err.log; tail follows
# err.log (its diagnostics and the script log) until the game ends.
# timeout bounds the run whatever the game does.
timeout -k 10 200 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u TVX_VIDEO -u TVX_RSQRT_ESTIMATE \
  HOME="$work/home" XDG_DOCUMENTS_DIR="$work/home/docs" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data" TVX_DEBUG_OUTPUT=1 TVX_FRAME_STEP=0.03125 \
  ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
  "$work/bin/torvexion" -frames 300 >"$work/out.log" 2>"$work/err.log" &
game=$!
exec 3< <(tail -n +1 -F --pid="$game" "$work/err.log" 2>/dev/null)
follower=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Torvexion$' | head -n 1)
if [ -z "$window" ]; then
  kill -0 "$game" 2>/dev/null || fail "the game ended before its window was found"
  fail "no window named Torvexion appeared within 60 s"
fi
timeout 30 xdotool windowfocus --sync "$window" || fail "the window did not take the keyboard focus within 30 s"

# The level's start in the script log; end of the log or 120 s without a
# line fail.
started=""
while IFS= read -r -t 120 line <&3; do
  case "$line" in
    *"- New level started demo -"*) started=1; break ;;
  esac
done
[ -n "$started" ] || fail "the level did not start"
xdotool keydown w key Print || fail "xdotool could not send the keys"
wait "$game"
code=$?
game=""
xdotool keyup w

[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
grep -qx 'window run: 300 frames in [0-9]* main-loop turns, quitting' "$work/out.log" ||
  fail "the run did not end after its 300 frames"
shots=$(find "$work" -name '*.bmp' | grep -c .)
[ "$shots" -eq 1 ] || fail "Print Screen wrote $shots shots, expected 1"

if [ "$check_walker_moves" = 1 ]; then
  first=$(grep -m 1 '^player: walker at (' "$work/err.log")
  last=$(grep '^player: walker at (' "$work/err.log" | tail -n 1)
  [ -n "$first" ] || fail "no line \"player: walker at (X, Y, Z)\" on stderr"
  [ "$first" != "$last" ] || fail "the walker did not move while W was held: $first"
fi
echo "window check: the run on display $DISPLAY ended after its 300 frames, Print Screen wrote its shot"
exit 0
