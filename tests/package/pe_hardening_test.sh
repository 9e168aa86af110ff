#!/bin/sh
# The Windows program is linked for ASLR (a dynamic base, with high-entropy
# addresses) and DEP: objdump shows the three flags in DllCharacteristics.
#
#   pe_hardening_test.sh OBJDUMP PROGRAM.exe
set -eu
objdump=$1
program=$2
header=$("$objdump" -p "$program")
printf '%s\n' "$header" | grep -A4 '^DllCharacteristics'
status=0
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
  if ! printf '%s\n' "$header" | sed -n '/^DllCharacteristics/,/^[^\t ]/p' | grep -qw "$flag"; then
    echo "FAIL: $program lacks $flag"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$program has HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT"
exit "$status"
