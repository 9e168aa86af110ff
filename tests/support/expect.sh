# Shell tests' checks: expect NAME CONDITION evaluates CONDITION, prints
# "ok: NAME" or "FAILED: NAME" and, on a failure, sets failed=1 so that the
# test can end with that status after every check has run.
failed=0
expect() {
  if ! eval "$2"; then
    echo "FAILED: $1" >&2
    failed=1
  else
    echo "ok: $1"
  fi
}
