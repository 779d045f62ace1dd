# Shared by scripts/run and scripts/test. Sourced, not run.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args]
# TV_JOBS, when set, caps the parallel compiles (and, in scripts/test, the parallel tests).
# The configure step runs every time (it is quick when nothing changed), so an option added or
# changed on the command line always reaches the cache instead of being silently ignored.
configure_and_build() {
  local dir="$1" type="$2"; shift 2
  local gen=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then gen=(-G Ninja); fi
  cmake -S "$root" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" --parallel "${TV_JOBS:-$(nproc)}"
}

# start_private_display: a private Xvfb with openbox, exported as DISPLAY.
# Xvfb picks a free display number itself (-displayfd) and reports it once it accepts
# connections: choosing the number here raced other test runs starting at the same moment,
# and the loser then ran its X11 tests on the winner's display.
# Returns once openbox owns the screen (_NET_SUPPORTING_WM_CHECK on the root window), so tests
# that need an EWMH window manager never race its start.
# Leaves XVFB_PID and OPENBOX_PID for stop_private_display.
start_private_display() {
  local reported n=""
  reported="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$reported" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 200); do
    if [ "$(wc -l < "$reported")" -ge 1 ]; then
      n="$(head -n 1 "$reported")"
      break
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$reported"
  if ! [[ "$n" =~ ^[0-9]+$ ]]; then
    kill "$XVFB_PID" 2>/dev/null
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$n"
  # openbox takes a fraction of a second once it has run; its first start after the package
  # installs (font and icon caches built cold) has taken longer than 5 s, so it gets a minute.
  # It only fails early when openbox itself ended, and then says what openbox printed.
  local said
  said="$(mktemp)"
  openbox >"$said" 2>&1 &
  OPENBOX_PID=$!
  local waited=0
  while [ "$waited" -lt 1200 ]; do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      rm -f "$said"
      return 0
    fi
    if ! kill -0 "$OPENBOX_PID" 2>/dev/null; then
      echo "openbox ended before it took the screen $DISPLAY; it printed:" >&2
      sed 's/^/  /' "$said" >&2
      rm -f "$said"
      kill "$XVFB_PID" 2>/dev/null
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  echo "openbox did not take the screen $DISPLAY within 60 s; it printed:" >&2
  sed 's/^/  /' "$said" >&2
  rm -f "$said"
  kill "$OPENBOX_PID" "$XVFB_PID" 2>/dev/null
  return 1
}

stop_private_display() {
  [ -n "${OPENBOX_PID:-}" ] && kill "$OPENBOX_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  return 0
}

# start_private_displays COUNT SPEC: COUNT private displays as start_private_display makes them,
# and a ctest resource file SPEC that lists them as "displays": an X11 test asks for one
# (RESOURCE_GROUPS displays:1) and runs on it alone, so X11 tests run side by side, one a
# display. DISPLAY is left at the first; stop_private_displays ends them all.
start_private_displays() {
  local count="$1" spec="$2" i entries="" first=""
  PRIVATE_DISPLAY_PIDS=()
  for i in $(seq 1 "$count"); do
    start_private_display || return 1
    PRIVATE_DISPLAY_PIDS+=("$OPENBOX_PID" "$XVFB_PID")
    entries+="${entries:+,}{\"id\":\"${DISPLAY#:}\",\"slots\":1}"
    if [ -z "$first" ]; then first="$DISPLAY"; fi
  done
  export DISPLAY="$first"
  printf '{"version":{"major":1,"minor":0},"local":[{"displays":[%s]}]}\n' "$entries" > "$spec"
}

stop_private_displays() {
  local pid
  for pid in "${PRIVATE_DISPLAY_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  return 0
}

# check_programs: every program that scripts/programs.txt lists is on the PATH; else names each
# missing one with its package and fails.
check_programs() {
  local program package missing=0
  while read -r program package _; do
    if ! command -v "$program" >/dev/null 2>&1; then
      echo "test: $program is missing: it comes with the Debian package $package (scripts/programs.txt), which scripts/setup installs" >&2
      missing=1
    fi
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/scripts/programs.txt")
  return $missing
}

# check_skips LOG: fails when ctest skipped a test that tests/allowed-skips.txt does not list.
check_skips() {
  local log="$1" allowed="$root/tests/allowed-skips.txt" bad=0 name
  while read -r name; do
    [ -z "$name" ] && continue
    if ! grep -qxF "$name" <(sed -e 's/[[:space:]]*#.*//' -e '/^$/d' "$allowed"); then
      echo "test: $name was skipped, and tests/allowed-skips.txt does not say why it may be" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
  return $bad
}

# check_test_names BUILD_DIR: every parameterised case has a name of its own, made from its
# content. A suite without a name generator lists its cases as "/0", "/1", … and one that names a
# case by its row ("/r3_…"): the name says nothing of the case, or a row added to its table renames
# every case after it.
check_test_names() {
  local names
  names="$(cd "$1" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -E '/r?[0-9]+(_|$)' | head -n 5)" || true
  if [ -n "$names" ]; then
    echo "test: parameterised cases named by their row, not their content (INSTANTIATE_TEST_SUITE_P's fourth argument; tests/support/CaseNames.h):" >&2
    echo "$names" >&2
    return 1
  fi
}

# print_failures LOG: the output ctest gave for each failed test (its last 40 lines), then the
# list of failed tests.
print_failures() {
  local log="$1"
  echo
  echo "==== what the failed tests printed ===="
  awk '
    /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / {
      if (keep) flush()
      keep = ($0 ~ /\*\*\*(Failed|Exception|Timeout)|Not Run/)
      n = 0; head = $0; next
    }
    /^ *Start +[0-9]+: / { if (keep) flush(); keep = 0; next }
    /^[0-9]+% tests passed/ { if (keep) flush(); keep = 0; next }
    keep && /^(\[(==========|----------|  PASSED  )\]|Note: Google Test filter|QStandardPaths:| *$| [0-9]+ FAILED TEST)/ { next }
    keep { lines[n++] = $0 }
    function flush(  i, from) {
      print "---- " head
      from = n > 40 ? n - 40 : 0
      for (i = from; i < n; ++i) print lines[i]
      keep = 0
    }
    END { if (keep) flush() }
  ' "$log"
  sed -n '/^The following tests FAILED:/,$p' "$log"
}
