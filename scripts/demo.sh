#!/usr/bin/env bash
# The meeting a person can run: builds the app, its broadcast extension and the fake meeting
# service, starts the service on 127.0.0.1, runs the tour through the app and writes what it saw.
#
#   bash scripts/demo.sh [--window] [--tty] [--lossy] [--sign-in | --share] [--out DIR] [--port N] [--no-build]
#
#   (none)       the meeting tour (demo/meeting-tour.ui) headless: pictures, transcript, index.html
#                and tour.png in DIR (demo-out/ unless given), then a summary; exit status 0 only
#                when every expectation held
#   --window     the same tour in the app's window at real speed; the window then stays open for
#                the person to click on (needs a display: under "xvfb-run -a" where there is none)
#   --tty        the app's read-eval-print mode with the service running (no tour); with --window
#                in the window
#   --lossy      the service's media relay on a bad link (5 % loss, 30 ms delay, 10 ms jitter,
#                1.5 Mbit/s, both directions)
#   --sign-in    the sign-in tour (demo/sign-in-tour.ui) in place of the meeting tour
#   --share      the screen-share tour (demo/screen-share.ui, Alice from demo/screen-share.sim):
#                her shared screen in our viewer, then our device broadcast decoded by the service
#   --port N     the port the service's front server tries first (a free one when N is taken;
#                the app is pointed at the one it got)
#   --no-build   use what build/ holds (ZM_BUILD_DIR names another build folder)
#
# Exit status: 0 every expectation held; 1 an expectation failed (the transcript names it);
# 2 bad arguments, an output folder that cannot be written, a window without a display, or a
# build or service that did not start.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# ---- The remote participant -------------------------------------------------------------------
# The service plays Alice from demo/alice.sim (meeting-sim --alice) on its own threads, through
# its real servers: she enters once the tour's user is in the meeting, opens her camera (the
# tour's test card), writes in the chat and waits for the answer, draws on her whiteboard, starts
# a vote and waits for the answer, then leaves. The meeting tour (demo/meeting-tour.ui) checks her
# side in the app; after the tour this script asks the service what reached her ("received
# alice": her script must have ended "done") and what the media side did ("received media").
# ------------------------------------------------------------------------------------------------

window=0 tty=0 lossy=0 signin=0 share=0 build=1 port="" out="demo-out"
fail() { echo "demo.sh: $*" >&2; exit 2; }
while (($#)); do
  case "$1" in
    --window) window=1 ;;
    --tty) tty=1 ;;
    --lossy) lossy=1 ;;
    --sign-in) signin=1 ;;
    --share) share=1 ;;
    --no-build) build=0 ;;
    --out) [[ $# -ge 2 && -n "$2" ]] || fail "--out needs a folder"; out="$2"; shift ;;
    --port) [[ $# -ge 2 && "$2" =~ ^[0-9]+$ && "$2" -ge 1 && "$2" -le 65535 ]] || fail "--port needs a port number (1 to 65535)"
            port="$2"; shift ;;
    -h|--help) sed -n '2,/^set /p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown option $1 (see --help)" ;;
  esac
  shift
done

((signin && share)) && fail "--sign-in and --share are two tours: take one"
# Everything that can be told before the build: the output folder and the display.
if ((tty == 0)); then
  mkdir -p -- "$out" 2>/dev/null || fail "cannot make the output folder $out"
  probe="$out/.write-test.$$"
  { : >"$probe"; } 2>/dev/null || fail "the output folder $out is not writable"
  rm -f -- "$probe"
  out="$(cd "$out" && pwd)"
fi
if ((window)) && [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  fail "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set: run it as \"xvfb-run -a bash scripts/demo.sh --window\", or leave --window out for the headless tour"
fi

build_dir="${ZM_BUILD_DIR:-$root/build}"
if ((build)); then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  echo "demo.sh: building KALDOMeeting, QVTHostVnc and meeting-sim in $build_dir"
  if [[ ! -f "$build_dir/build.ninja" ]]; then
    (cd "$root" && cmake --preset default >/dev/null) || fail "cmake could not configure the default preset (run bash scripts/setup.sh first)"
  fi
  cmake --build "$build_dir" -j "${ZM_JOBS:-$(nproc)}" --target KALDOMeeting QVTHostVnc meeting-sim >"${TMPDIR:-/tmp}/zm-demo-build.$$.log" 2>&1 ||
    { tail -30 "${TMPDIR:-/tmp}/zm-demo-build.$$.log" >&2; rm -f "${TMPDIR:-/tmp}/zm-demo-build.$$.log"; fail "the build failed"; }
  rm -f "${TMPDIR:-/tmp}/zm-demo-build.$$.log"
fi
app="$build_dir/app/KALDOMeeting"
simbin="$build_dir/tools/meeting-sim/meeting-sim"
[[ -x "$app" && -x "$simbin" ]] || fail "$app or $simbin is missing (build them, or leave --no-build out)"

work="$(mktemp -d "${TMPDIR:-/tmp}/zm-demo.XXXXXX")" || fail "cannot make a temporary folder"
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  if [[ -n "${SIM_PID:-}" ]]; then
    printf 'quit\n' >&"${SIM[1]}" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The broadcast extension's loopback link and the notifications between the app and it are the
# run's own (unless set), so that runs side by side do not reach into each other.
export ZM_NOTIFY_DIR="${ZM_NOTIFY_DIR:-$work/notify}"
if [[ -z "${ZM_BROADCAST_PORT:-}" ]]; then
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then export ZM_BROADCAST_PORT=$candidate; break; fi
  done
fi

# ---- The service ------------------------------------------------------------------------------
sim_args=(--out "$work/bundle")
[[ -n "$port" ]] && sim_args+=(--port "$port")
((lossy)) && sim_args+=(--link "loss=5%,delay=30ms,jitter=10ms,rate=1.5mbit")
alice_script="$root/demo/alice.sim"
((share)) && alice_script="$root/demo/screen-share.sim"
((signin == 0 && tty == 0)) && sim_args+=(--alice "$alice_script")
coproc SIM { exec "$simbin" "${sim_args[@]}" 2>"$work/sim.log"; }
ready=""
if ! read -r -t 60 ready <&"${SIM[0]}" || [[ "$ready" != ready* ]]; then
  sleep 0.2
  cat "$work/sim.log" >&2
  fail "meeting-sim did not start"
fi
grep -v '^$' "$work/sim.log" | grep 'could not be bound' >&2
front="$(grep -o '"front": *[0-9]*' <<<"$ready" | grep -o '[0-9]*$')"
[[ -n "$front" ]] || fail "meeting-sim's ready line names no front port: $ready"
echo "demo.sh: meeting-sim ready, front server on 127.0.0.1:$front"

# One control line to the service, its answer on standard output.
sim() {
  local answer=""
  printf '%s\n' "$1" >&"${SIM[1]}" || return 1
  read -r -t 20 answer <&"${SIM[0]}" || return 1
  printf '%s\n' "$answer"
}

# The app's data folder: its private server is the service's front server, as the settings keep it.
data="$work/data"
mkdir -p "$data"
printf '{"config_BeforeUrlLoginPrivateNetworkState": 1, "privateSeverAddr": "127.0.0.1", "privateSeverPort": "%s"}\n' \
  "$front" >"$data/UserDefaults.json"
# The tour's user may chat, see the participants, draw on and mark boards, and see and make
# screen shares.
sim "room-roles Chat OperatePublicChat OperatePrivateChat ViewParticipant Whiteboard MarkWhiteboard Daveduzo CreateDaveduzo" >/dev/null
# The sign-in tour's room list: the one room it joins.
((signin)) && sim 'rooms [{"roomId": 8001, "roomName": "Demo Room", "curUserCount": 0, "maxUserCount": 100, "inviteCode": "8001"}]' >/dev/null

app_args=(--bundle-dir "$work/bundle" --data-dir "$data")
if ((tty)); then
  ((window)) && app_args=(--window "${app_args[@]}")
  echo "demo.sh: KALDOMeeting's read-eval-print mode with meeting-sim running (its commands: KALDOMeeting --help); end with Ctrl-D"
  "$app" --tty "${app_args[@]}"
  exit $?
fi

tour_dir="$root/demo"
if ((lossy)); then
  # On the bad link the pictures are held to 28 dB in place of 30 (lost packets FEC and NACK
  # did not repair show as a decoded picture's damage until the next key frame); every other
  # check stays. The tour runs from a copy of demo/ with its expect-video lines changed so.
  tour_dir="$work/tour"
  mkdir -p "$tour_dir" && cp -- "$root"/demo/*.ui "$tour_dir"/ || fail "cannot copy the tour to $tour_dir"
  sed -i -E 's/^(expect-video .* psnr )30( |$)/\128\2/' "$tour_dir"/*.ui
  # Her tile is also held to 10 pictures a second, over 75 pictures (5 s of her 15), so that one
  # late burst does not decide the rate.
  sed -i -E 's/^(expect-video video_1002_0 card psnr 28 frames )30$/\175 fps 10/' "$tour_dir"/meeting-tour.ui
fi
tour="$tour_dir/meeting-tour.ui"
((signin)) && tour="$tour_dir/sign-in-tour.ui"
((share)) && tour="$tour_dir/screen-share.ui"
mode=(--headless)
((window)) && mode=(--window)
echo "demo.sh: running $(basename "$tour") (${mode[0]#--}); the record goes to $out"
# The console gets the steps and the summary; app-output.txt everything the app printed.
"$app" "${mode[@]}" --script "$tour" --out "$out" "${app_args[@]}" \
  > >(tee "$out/app-output.txt" | grep --line-buffered -E '^(> |ok$|error: |summary:)') 2>"$out/app-errors.txt" &
app_pid=$!

wait "$app_pid"
status=$?
app_pid=""

# What the service saw of the app.
checks_ok=1
echo
if ((signin == 0)); then
  # Alice's script ends once the tour's user has left the meeting; a little time for the last
  # event to reach her.
  for _ in $(seq 1 40); do
    answer="$(sim 'received alice')" || break
    [[ "$answer" == *'"state": "running"'* || "$answer" == *'"state":"running"'* ]] || break
    sleep 0.25
  done
  for what in alice media share; do
    answer="$(sim "received $what")"
    printf '%s\n' "$answer" >"$out/received-$what.json"
    echo "service: received $what: ${answer:0:300}"
    if [[ "$answer" != ok* || "$answer" == *'"failed"'* ]]; then checks_ok=0; fi
    if [[ "$what" == alice && "$answer" != *'"state": "done"'* && "$answer" != *'"state":"done"'* ]]; then
      echo "service: Alice's script did not end done (see $out/received-alice.json)"
      checks_ok=0
    fi
  done
else
  web="$(sim 'received web')"
  printf '%s\n' "$web" >"$out/received-web.json"
  if [[ "$web" == *OAUTH_GET_TOKEN* ]]; then echo "service: the web API handed out the sign-in's token"; else
    echo "service: the web API was not asked for a token"; checks_ok=0; fi
fi
if ((status != 0)); then
  echo "demo.sh: the tour failed (status $status):"
  grep -E '^line [0-9]+: ' "$out/app-errors.txt" | sed 's/^/  /'
fi
echo "demo.sh: record in $out (open $out/index.html; all screens in $out/tour.png)"
if ((status == 0 && checks_ok)); then
  echo "demo.sh: every expectation held"
  exit 0
fi
echo "demo.sh: an expectation failed"
exit 1
