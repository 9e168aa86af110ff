#!/bin/sh
# The manual page renders through groff and man without a single warning,
# and has the sections a reader looks for.
#
#   manpage_test.sh PAGE [ja]   (ja: the Japanese page, its section names)
set -eu
page=$1
language=${2:-en}
export LC_ALL=C.UTF-8 LANG=C.UTF-8
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh"; exit 1; }
done
status=0
warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1) || status=1
if [ -n "$warnings" ]; then echo "groff: $warnings"; status=1; fi
warnings=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
if [ -n "$warnings" ]; then echo "man: $warnings"; status=1; fi
if [ "$language" = ja ]; then
  sections="名前 書式 説明 環境変数 ファイル 終了ステータス 診断 例"
else
  sections="NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES EXIT_STATUS DIAGNOSTICS EXAMPLES"
fi
for section in $sections; do
  section=$(echo "$section" | tr _ ' ')
  grep -q "^\.SH \"*$section\"*\$" "$page" || { echo "no section $section"; status=1; }
done
[ "$status" -eq 0 ] && echo "manual page renders cleanly"
exit "$status"
