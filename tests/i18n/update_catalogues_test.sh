#!/usr/bin/env bash
# tools/i18n/update-catalogues.sh --check on a copy of the sources: it changes nothing, and it names a
# text the sources have that the template lacks, a text the template holds that the sources no longer
# have, and an obsolete entry of a catalogue; on the sources as they are it finds no text missing or gone.
#   update_catalogues_test.sh SOURCE_TREE
set -euo pipefail
source_tree=$1
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for part in src data schema tools po; do cp -r "$source_tree/$part" "$copy/$part"; done
# The page's texts are extracted from its sources with the page's own TypeScript.
mkdir "$copy/ui"
cp -r "$source_tree/ui/src" "$source_tree/ui/package.json" "$copy/ui/"
ln -s "$source_tree/ui/node_modules" "$copy/ui/node_modules"
script=$copy/tools/i18n/update-catalogues.sh
failed=0
expect() {  # expect DESCRIPTION PATTERN OUTPUT
  if ! grep -q -F -- "$2" <<<"$3"; then
    echo "FAIL: $1: no line with '$2' in:"
    echo "$3"
    failed=1
  fi
}
refuse() {  # refuse DESCRIPTION PATTERN OUTPUT
  if grep -q -F -- "$2" <<<"$3"; then
    echo "FAIL: $1: a line with '$2' in:"
    echo "$3"
    failed=1
  fi
}
fingerprint() { (cd "$copy" && find src data po -type f -exec sha256sum {} + | sort); }

before=$(fingerprint)
report=$(bash "$script" --check 2>&1) && status=0 || status=$?
refuse "the sources as they are" ": missing " "$report"
refuse "the sources as they are" "no longer in the sources" "$report"
refuse "the sources as they are" "not the sources'" "$report"
[ "$before" = "$(fingerprint)" ] || { echo "FAIL: --check changed the files"; failed=1; }

# A sentence added to the sources and not extracted; one the template keeps that the sources lost.
printf '%s\n' 'const char* added() { return veltrana::_("A sentence only the catalogue check adds."); }' \
  >>"$copy/src/cli/command_line.cpp"
printf '\n#: src/cli/gone.cpp:1\nmsgid "A sentence no source says any more."\nmsgstr ""\n' >>"$copy/po/veltrana-config.pot"
printf '\n#~ msgid "An entry a translator left behind."\n#~ msgstr "Ein Eintrag."\n' >>"$copy/po/de.po"
before=$(fingerprint)
report=$(bash "$script" --check 2>&1) && status=0 || status=$?
[ "$status" -ne 0 ] || { echo "FAIL: --check passed with faults in the catalogues"; failed=1; }
expect "a text missing" 'po/veltrana-config.pot: missing "A sentence only the catalogue check adds." (src/cli/command_line.cpp:' "$report"
expect "a text gone" 'po/veltrana-config.pot: no longer in the sources: "A sentence no source says any more."' "$report"
expect "an obsolete entry" 'po/de.po: obsolete "An entry a translator left behind."' "$report"
[ "$before" = "$(fingerprint)" ] || { echo "FAIL: --check changed the files"; failed=1; }

# The update takes the new text in, drops the gone one and the obsolete entry; the check then finds
# neither fault again.
bash "$script" 2>/dev/null
report=$(bash "$script" --check 2>&1) || true
refuse "after the update" ": missing " "$report"
refuse "after the update" "no longer in the sources" "$report"
refuse "after the update" "obsolete" "$report"
expect "after the update, the new text waits for its translation" 'po/de.po: untranslated "A sentence only the catalogue check adds."' "$report"
exit "$failed"
