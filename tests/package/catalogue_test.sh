#!/bin/sh
# Every translation in po/ is complete: msgfmt --check accepts it, no entry
# is fuzzy or untranslated, and it has every message of po/tormex.pot.
#
#   catalogue_test.sh SOURCE_DIR
set -u
source=$1
for tool in msgfmt msgattrib msgcmp; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh"; exit 1; }
done
status=0
for language in $(grep -v '^#' "$source/po/LINGUAS"); do
  po=$source/po/$language.po
  msgfmt --check --statistics -o /dev/null "$po" || status=1
  fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$po")
  [ -z "$fuzzy" ] || { echo "$po has fuzzy entries:"; echo "$fuzzy"; status=1; }
  untranslated=$(msgattrib --untranslated --no-obsolete "$po")
  [ -z "$untranslated" ] || { echo "$po has untranslated entries:"; echo "$untranslated"; status=1; }
  msgcmp "$po" "$source/po/tormex.pot" || status=1
done
[ "$status" -eq 0 ] && echo "every catalogue is complete"
exit "$status"
