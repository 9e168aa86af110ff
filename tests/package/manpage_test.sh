#!/bin/sh
# The manual page renders through groff and man without a single warning,
# and has the sections a reader looks for.
set -eu
page=$1
export LC_ALL=C.UTF-8 LANG=C.UTF-8
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh"; exit 1; }
done
status=0
warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1) || status=1
if [ -n "$warnings" ]; then echo "groff: $warnings"; status=1; fi
warnings=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
if [ -n "$warnings" ]; then echo "man: $warnings"; status=1; fi
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  grep -q "^\.SH \"*$section\"*\$" "$page" || { echo "no section $section"; status=1; }
done
[ "$status" -eq 0 ] && echo "manual page renders cleanly"
exit "$status"
