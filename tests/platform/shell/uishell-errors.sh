#!/bin/sh
# uishell stops a bad script with a non-zero status and names the line; a window without a
# display is a clear error, and --headless still runs.
uishell="$1"
golden="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'expect countLabel text "3 contacts"\n# a comment\ntapp addButton\n' > "$work/bad.script"
out=$("$uishell" --headless --script "$work/bad.script" 2>&1) && fail "a bad script exited 0"
echo "$out" | grep -q 'line 3: unknown command "tapp"' || fail "no line number in: $out"

printf 'tap nosuchview\n' > "$work/unknown.script"
out=$("$uishell" --headless --script "$work/unknown.script" 2>&1) && fail "an unknown identifier exited 0"
echo "$out" | grep -q 'line 1: tap: unknown identifier "nosuchview"; candidates: addButton' || fail "no candidates in: $out"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$uishell" --window 2>&1) && fail "a window without a display exited 0"
echo "$out" | grep -q 'cannot open a window\|no window support' || fail "unclear window error: $out"

# Without any display, and with SDL left to pick its driver (it may fall back to one that draws
# into memory), window mode stops at once with a clear error, a script or not. The time-out
# only bounds a faulty build: uishell exits within a second here.
printf 'tap addButton\n' > "$work/tap.script"
for args in "--window" "--window --script $work/tap.script"; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$uishell" $args 2>&1)
  status=$?
  [ "$status" = 124 ] && fail "uishell $args without a display did not end"
  [ "$status" = 0 ] && fail "uishell $args without a display exited 0"
  echo "$out" | grep -q 'cannot open a window\|no window support' || fail "unclear window error ($args): $out"
  echo "$out" | grep -q '^> tap' && fail "the script ran without a window ($args): $out"
done
echo "$out" | grep -q 'neither DISPLAY nor WAYLAND_DISPLAY is set\|no window support' || fail "the error does not say no display was set: $out"

# A display that is given but cannot be opened is named in the error (no X server listens on
# display 4091 here; xvfb-run picks numbers from 99 up), and window mode stops at once all
# the same.
if [ ! -e /tmp/.X11-unix/X4091 ] && [ ! -e /tmp/.X4091-lock ]; then
  out=$(env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4091 timeout 20 "$uishell" --window 2>&1)
  status=$?
  [ "$status" = 124 ] && fail "uishell --window with a display nobody serves did not end"
  [ "$status" = 0 ] && fail "uishell --window with a display nobody serves exited 0"
  echo "$out" | grep -q 'cannot open a window' || fail "unclear window error (bad display): $out"
  echo "$out" | grep -q 'DISPLAY ":4091" cannot be opened\|no window support' || fail "the bad display is not named: $out"
fi

printf 'tap addButton\nadvance 100\n' > "$work/frames.script"
out=$("$uishell" --headless --script "$work/frames.script" --frames "$work/no/such/folder" 2>&1) && fail "unwritten frames exited 0"
echo "$out" | grep -q 'uishell: frames: cannot write' || fail "unclear frames error: $out"

"$uishell" --headless --script "$golden/sample.script" --snapshots "$work" > "$work/transcript" || fail "the sample script failed headless"
echo "uishell: errors named, headless works"
