#!/usr/bin/env bash
# Extracts every text of the program into po/veltrana-config.pot and merges it into each catalogue of
# po/LINGUAS: the native sentences, menus and command line (xgettext over src/, and the schema's menu
# bar and shared sentences), the desktop entry and the AppStream metadata (their own gettext rules),
# and the page's messages (tools/i18n/extract-page.mjs).
#
#   tools/i18n/update-catalogues.sh           rewrite the template and the catalogues
#   tools/i18n/update-catalogues.sh --check   change nothing; fail, one line per fault, when the template
#                                             is not what the sources give (a text missing, a text gone),
#                                             or a catalogue has an untranslated, fuzzy or obsolete entry,
#                                             or msgfmt --check refuses it
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

domain=veltrana-config
# The Node.js the build uses where it is not the one on PATH (toolchain/node).
node=${NODE:-node}
pot=po/$domain.pot
app_id=com.veltrana.r7350-config
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

metainfo_its=
for candidate in /usr/share/gettext/its/metainfo.its /usr/share/gettext-*/its/metainfo.its; do
  [ -f "$candidate" ] && { metainfo_its=$candidate; break; }
done
[ -n "$metainfo_its" ] || { echo "update-catalogues: metainfo.its (AppStream's gettext rules) not found" >&2; exit 2; }

# The header every part shares, so that msgcat keeps one; no creation date, so that an extraction of
# unchanged sources is the committed template byte for byte.
cat >"$work/header.pot" <<'HEADER'
msgid ""
msgstr ""
"Project-Id-Version: veltrana-config\n"
"Report-Msgid-Bugs-To: \n"
"Language: \n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=INTEGER; plural=EXPRESSION;\n"
HEADER

# The native side: _(), N_() and P_(singular, plural, count) of support/translate.hpp.
find src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort >"$work/sources"
xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=_ --keyword=N_ --keyword=P_:1,2 \
  --add-comments=TRANSLATORS: --files-from="$work/sources" -o "$work/native.pot"
"$node" tools/schema/generate.mjs --pot "$work/schema.pot"
# The desktop entry's keys a desktop shows; the product's name stays as it is in every language.
# The data files' references name the file alone: gettext releases count a desktop entry's lines
# differently, and a template made on one must be the template another makes.
xgettext --add-location=file --language=Desktop --keyword= --keyword=GenericName --keyword=Comment --keyword=Keywords \
  -o "$work/desktop.pot" "data/$app_id.desktop.in"
xgettext --add-location=file --its="$metainfo_its" -o "$work/metainfo.pot" "data/$app_id.metainfo.xml.in"
parts=("$work/header.pot")
for part in native schema desktop metainfo; do
  [ -s "$work/$part.pot" ] && parts+=("$work/$part.pot")
done
if [ -f tools/i18n/extract-page.mjs ]; then
  "$node" tools/i18n/extract-page.mjs >"$work/page.pot"
  parts+=("$work/page.pot")
else
  echo "update-catalogues: note: tools/i18n/extract-page.mjs is not there yet, so the page's texts are left out" >&2
fi
# One entry per text with every part's references and notes: each part gets the shared header in place
# of its own, so that msgcat has nothing to choose between and merges (its --use-first would keep the
# first part's references alone: a text both the menus and the page say would lose the page's, and the
# page's catalogue, which keeps the entries referenced under ui/, would lack it). The marks msgcat puts
# between two parts' notes go.
bodies=()
for part in "${parts[@]:1}"; do
  { cat "$work/header.pot"; echo; sed '1,/^$/d' "$part"; } >"$part.body"
  bodies+=("$part.body")
done
# Unwrapped, for the same reason: each gettext release wraps long lines at its own places.
msgcat --no-wrap --sort-by-file "${bodies[@]}" | sed '/^#\. #-#-#-#-#  .*  #-#-#-#-#$/d' >"$work/$domain.pot"

languages=$(grep -v '^#' po/LINGUAS | tr -s ' \n' ' ')

if $check; then
  faults=0
  if [ ! -f "$pot" ]; then
    echo "$pot: missing; run tools/i18n/update-catalogues.sh"
    faults=1
  else
    "$node" tools/i18n/catalogue-faults.mjs template "$work/$domain.pot" "$pot" || faults=1
    if [ "$faults" = 0 ] && ! cmp -s "$work/$domain.pot" "$pot"; then
      echo "$pot: its references or notes are not the sources'; run tools/i18n/update-catalogues.sh"
      faults=1
    fi
  fi
  catalogues=()
  for language in $languages; do
    if [ -f "po/$language.po" ]; then
      catalogues+=("po/$language.po")
      if ! refused=$(msgfmt --check -o /dev/null "po/$language.po" 2>&1); then
        sed "s|^|po/$language.po: msgfmt: |" <<<"$refused"
        faults=1
      fi
    else
      echo "po/$language.po: missing, though po/LINGUAS names $language"
      faults=1
    fi
  done
  if [ ${#catalogues[@]} -gt 0 ]; then
    "$node" tools/i18n/catalogue-faults.mjs catalogue "$work/$domain.pot" "${catalogues[@]}" || faults=1
  fi
  exit "$faults"
fi

cmp -s "$work/$domain.pot" "$pot" || cp "$work/$domain.pot" "$pot"
for language in $languages; do
  if [ ! -f "po/$language.po" ]; then
    msginit --no-wrap --no-translator --locale="$language" --input="$pot" --output-file="po/$language.po" 2>/dev/null
  fi
  # A text gone from the sources goes from the catalogues too (git keeps its translation).
  msgmerge --quiet --no-wrap --update --no-fuzzy-matching --backup=off "po/$language.po" "$pot"
  msgattrib --no-wrap --no-obsolete -o "$work/$language.po" "po/$language.po"
  cmp -s "$work/$language.po" "po/$language.po" || cp "$work/$language.po" "po/$language.po"
done
