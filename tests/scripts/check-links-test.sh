#!/usr/bin/env bash
# Plants a small tree of README.md and docs/ with one link at a time and checks
# that scripts/check-sources.sh refuses exactly the links that lead nowhere,
# naming file and line.
set -euo pipefail

check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-sources.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

failures=0

# A tree whose links all resolve: the README links into the guide, the guide
# back, to a heading and to a picture.
plant_tree() {
    rm -rf "$tree" && mkdir -p "$tree/src" "$tree/tests" "$tree/bench" "$tree/fuzz" "$tree/docs/guide/pictures"
    printf 'PNG' >"$tree/docs/guide/pictures/editor-dark.png"
    cat >"$tree/README.md" <<'MD'
# Dunvane

See [the guide](docs/guide/README.md) and [building](docs/development.md#the-build-options).
MD
    cat >"$tree/docs/development.md" <<'MD'
# Development

## The build options

Back to the [README](../README.md).
MD
    cat >"$tree/docs/guide/README.md" <<'MD'
# The guide

![The editor](pictures/editor-dark.png)

## Sections and the strip

[Notes](#sections-and-the-strip), [the maker](https://example.com/guide), [mail](mailto:a@example.com).
MD
}

# expect <pass|fail> <file in the tree> <line to add>
expect() {
    local verdict="$1" file="$2" line="$3"
    plant_tree
    printf '%s\n' "$line" >>"$tree/$file"
    local number
    number="$(wc -l <"$tree/$file")"

    local output status=0
    output="$("$check" "$tree" 2>&1)" || status=$?

    if [ "$verdict" = pass ] && [ "$status" -ne 0 ]; then
        echo "FAIL: $file with '$line' was refused:"
        echo "$output"
        failures=$((failures + 1))
    elif [ "$verdict" = fail ] && { [ "$status" -eq 0 ] || ! grep -qF "$file:$number: broken link" <<<"$output"; }; then
        echo "FAIL: $file with '$line' was not refused at line $number (status $status):"
        echo "$output"
        failures=$((failures + 1))
    fi
}

expect pass README.md 'Nothing more to link.'
expect fail README.md 'See [the missing page](docs/guide/missing.md).'
expect fail README.md '![A picture](docs/guide/pictures/editor-light.png)'
expect fail README.md 'Read [the options](docs/development.md#no-such-heading).'
expect fail docs/guide/README.md 'Up to [the README](../README.md#nowhere).'
expect fail docs/guide/README.md 'Back to [development](development.md).'
expect fail docs/guide/README.md 'Here: [a part](#the-missing-part).'
expect fail docs/development.md '[options]: guide/nothing.md'
expect fail docs/development.md '<img src="guide/pictures/none.png" alt="none">'
expect fail docs/development.md 'Outside: [passwords](../../etc/passwd).'
expect pass docs/development.md 'The [guide](guide/README.md#sections-and-the-strip) and [its picture](guide/pictures/editor-dark.png).'
expect pass docs/development.md 'A folder: [the guide](guide/).'
expect pass docs/development.md 'Code is no link: `[x](nowhere.md)`.'
expect pass docs/development.md '[Upper case](#The-Build-Options) anchors match.'

# A fenced block holds text, not links.
plant_tree
printf '\n```markdown\n[example](nowhere.md)\n```\n' >>"$tree/docs/development.md"
if ! output="$("$check" "$tree" 2>&1)"; then
    echo "FAIL: a link inside a fenced block was refused:"
    echo "$output"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "check-sources.sh refused every broken link and nothing else"
exit $((failures > 0))
