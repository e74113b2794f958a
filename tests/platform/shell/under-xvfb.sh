#!/bin/sh
# Runs a window test on a virtual display; exit status 77 (skipped) only when Xvfb is missing.
# With Xvfb there, a window that does not open (or an Xvfb that does not start) fails the test.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "skipped: xvfb-run or Xvfb is missing (Debian package xvfb); the window test needs a display"
  exit 77
fi
# -noreset: the server must not reset when a test's last window closes, or the next test's
# connection may come during the reset and fail.
exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env SDL_VIDEODRIVER=x11 "$@"
