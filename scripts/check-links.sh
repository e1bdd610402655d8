#!/usr/bin/env bash
# Every link in README.md and docs/*.md resolves: a file that exists, and
# an anchor that names one of that file's headings (as GitHub makes them:
# lower case, spaces to '-', other punctuation dropped). One line per link
# that does not, then the count.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

anchors() {  # the heading anchors of a Markdown file
    grep -E '^#{1,6} ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

passed=0 failed=0
for md in README.md docs/*.md; do
    dir=$(dirname "$md")
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=""
        [[ "$link" == *"#"* ]] && anchor=${link#*#}
        case "$target" in http://*|https://*|mailto:*) continue ;; esac
        file=$md
        [ -n "$target" ] && file="$dir/$target"
        if [ ! -e "$file" ]; then
            echo "FAIL $md: ($link): no file $file"
            failed=$((failed + 1))
        elif [ -n "$anchor" ] && ! anchors "$file" | grep -qx -- "$anchor"; then
            echo "FAIL $md: ($link): no heading #$anchor in $file"
            failed=$((failed + 1))
        else
            passed=$((passed + 1))
        fi
    done < <(grep -oE '\]\([^)]+\)' "$md" | sed -E 's/^\]\((.*)\)$/\1/')
done
echo "links: $passed resolve"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
