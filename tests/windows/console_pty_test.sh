#!/usr/bin/env bash
# The Windows program on a console: Wine gives a program started on a
# terminal a console of its own, shown on that terminal. Run under script(1)
# for a pseudo-terminal: console_pty_test.sh BUILD_DIR SOURCE_DIR.
#  - the example: Japanese shown (Wine turns the UTF-16 text into UTF-8 on the
#    terminal), exit 0, the output files the same bytes as every host writes;
#  - a failure report on the console: the key wait ends on a key (x, and
#    Ctrl-C, which counts as a key), exit 255.
set -euo pipefail
build=$1
source=$2
# script(1) starts the command with "$SHELL -c". The shell must give its
# place to the program: dash (the usual /bin/sh, and script's choice when
# SHELL is unset) stays as a parent otherwise, in the terminal's foreground
# group, and a Ctrl-C typed there ends that shell (status 130) whatever the
# program does with the key.
run="exec '$source/cmake/wine-run.sh' '$build/wineprefix' '$build/tormex.exe'"
export SHELL=/bin/sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/expect.sh"

# Keys typed again and again, once a second, from the moment the prompt is
# on the console: those typed before the wait are discarded, the first one
# during it ends it. Nothing is typed earlier: until Wine has taken the
# terminal for its console, the terminal is still in cooked mode, and a
# Ctrl-C there stops Wine itself while it starts (which happened on a
# loaded machine, with a fixed start-up pause in place of this).
keys() {
  for _ in $(seq 600); do
    grep -q "Hit any key to return to system" "$work/console" 2>/dev/null && break
    sleep 0.2
  done
  for _ in $(seq 60); do
    printf '%b' "$1"
    sleep 1
  done
}

onConsole() {
  local input=$1 status=0
  # The typist watches this file for the prompt: none left from a run before.
  rm -f "$work/console"
  if [ -n "$input" ]; then
    keys "$input" | timeout 120 script -qfec "$run" /dev/null >"$work/console" || status=$?
  else
    timeout 120 script -qfec "$run" /dev/null </dev/null >"$work/console" || status=$?
  fi
  echo "$status"
}

# The example.
mkdir "$work/example"
cp "$source"/examples/*.* "$work/example/"
status=$(cd "$work/example" && onConsole "")
expect "the example ends normally on a console" '[ "$status" = 0 ]'
expect "Japanese shows (東京)" 'grep -q "東京" "$work/console"'
expect "half-width katakana show (ｶﾀｶﾅ)" 'grep -q "ｶﾀｶﾅ" "$work/console"'
expect "the output files are the same bytes" \
  'cmp -s "$work/example/KEKKA.sr" "$source/examples/expected/KEKKA.sr" &&
   cmp -s "$work/example/KEKKA1.sr" "$source/examples/expected/KEKKA1.sr"'

# A failure report, then the key wait.
for key in x '\003'; do
  rm -rf "$work/failure"
  cp -r "$source/tests/e2e/cases/data-file-as-output-refused/before" "$work/failure"
  status=$(cd "$work/failure" && onConsole "$key")
  expect "key $key ends the key wait after the report (status $status)" '[ "$status" = 255 ]'
  expect "the prompt is shown" 'grep -q "Hit any key to return to system" "$work/console"'
done
exit "$failed"
