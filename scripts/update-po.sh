#!/usr/bin/env bash
# Makes po/tormex.pot anew from the messages marked in the sources (tr and
# trn) and brings every translation in po/ up to it; new or changed messages
# come out untranslated or fuzzy there, for a translator to finish. The
# catalogue test fails until every one is translated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(sed -n 's/^project(tormex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mapfile -t sources < <(git ls-files 'src/*.cpp' | LC_ALL=C sort)
xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=tr:1 --keyword=trn:1,2 \
  --flag=tr:1:no-c-format --flag=trn:1:no-c-format --flag=trn:2:no-c-format \
  --add-comments=TRANSLATORS: --add-location=file --package-name=tormex \
  --package-version="$version" --msgid-bugs-address=tormex@example.org \
  --copyright-holder="tormex developers" -o po/tormex.pot "${sources[@]}"
while read -r language; do
  [[ -z $language || $language == \#* ]] && continue
  if [ -f "po/$language.po" ]; then
    msgmerge --quiet --update --backup=none --previous "po/$language.po" po/tormex.pot
  else
    msginit --no-translator --locale="$language" --input=po/tormex.pot -o "po/$language.po"
  fi
done <po/LINGUAS
