#!/usr/bin/env bash
# House rules that a compiler cannot check. Exits non-zero on a breach.
#
# usage: check-sources.sh [tree]   (default: this repository; the tests point it at planted trees)
set -euo pipefail
scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "${1:-$scripts/..}"

status=0

# JSON text enters and leaves only through tavrel::json (src/kit/Json.cpp): JUCE's parser
# recurses without limit and its writer emits invalid escapes.
if hits=$(grep -rnE 'JSON::(parse|fromString|toString|writeToStream)' src tests bench \
        --include='*.cpp' --include='*.h' | grep -v '^src/kit/Json.cpp:'); then
    echo "JSON parsed or written outside tavrel::json:"
    echo "$hits"
    status=1
fi

# Layers include one way only: kit uses none of the others; model uses the kit;
# engine uses model (and the product's build information, dunvane/); midi,
# generators and dictionary use engine; ui uses everything, and nothing uses ui.
# Inside ui the rooms rank the same way: widgets, then dialogs and timeline,
# then the editor (ui/editor and its commands), so that only the editor's own
# files include the editor.
# A file may include its own layer and any layer below it. One pass of awk over
# every include: a process per line would take minutes on a busy machine.
wrong_way="$({ grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src --include='*.cpp' --include='*.h' || true; } |
    awk '
        function rank(layer) {
            if (layer == "kit") return 0
            if (layer == "model") return 1
            if (layer == "engine" || layer == "dunvane") return 2
            if (layer == "midi" || layer == "generators" || layer == "dictionary") return 3
            if (layer == "ui") return 4
            return -1
        }
        function room(name) {
            if (name == "widgets") return 0
            if (name == "dialogs" || name == "timeline") return 1
            if (name == "editor") return 2
            return -1
        }
        {
            split($0, field, ":")
            file = field[1]
            line = field[2]
            text = substr($0, length(file) + length(line) + 3)
            if (!match(text, /"[^"]+"/)) next
            header = substr(text, RSTART + 1, RLENGTH - 2)
            sub(/^\.\.\//, "", header)
            if (index(header, "/") == 0) next # beside the including file
            split(file, part, "/")
            layer = part[2]
            used = header
            sub(/\/.*/, "", used)
            if (layer == "ui" && used == "ui") {
                split(header, usedPart, "/")
                if (room(part[3]) < 0 || room(usedPart[2]) <= room(part[3])) next
                printf "%s:%s: ui/%s includes %s\n", file, line, part[3], header
                next
            }
            if (rank(layer) < 0 || rank(used) <= rank(layer)) next
            printf "%s:%s: %s includes %s\n", file, line, layer, header
        }')"

if [ -n "$wrong_way" ]; then
    echo "Includes against the layer directions (kit <- model <- engine <- midi/generators/dictionary <- ui;"
    echo "inside ui: widgets <- dialogs/timeline <- editor):"
    printf '%s\n' "$wrong_way"
    status=1
fi

# Bytes from outside become text only through tavrel::textFromUtf8 (src/kit/Utf8Text.cpp):
# JUCE's conversions write past their buffer on invalid UTF-8 and let encoded
# surrogates through.
if hits=$(grep -rnE 'String::fromUTF8|createStringFromData|getTextFromTextMetaEvent|isValidString|loadFileAsString|readEntireStreamAsString|readString *\(|readNextLine|CharPointer_UTF8 *\(' src \
        --include='*.cpp' --include='*.h' | grep -v '^src/kit/Utf8Text.cpp:'); then
    echo "Text made of outside bytes without tavrel::textFromUtf8:"
    echo "$hits"
    status=1
fi

# Names in a folder are outside bytes too, and JUCE's listing makes text of
# them unchecked: folders are listed only in the platform layer
# (src/kit/PlatformFiles.*: tavrel::listFolderEntries, tavrel::entryNamesIn),
# and removed only by tavrel::removeEntry, which walks names as bytes and never
# leaves the folder it was given. JUCE's deleteRecursively lists with that
# listing and follows nothing but its paths.
if hits=$(grep -rnE 'DirectoryIterator|findChildFiles|getNumberOfChildFiles|deleteRecursively' src tests bench fuzz \
        --include='*.cpp' --include='*.h' | grep -vE '^src/kit/PlatformFiles\.(cpp|h):'); then
    echo "Folder listed or removed outside the platform layer (tavrel::listFolderEntries, tavrel::removeEntry):"
    echo "$hits"
    status=1
fi

# Every link of README.md and docs/ leads somewhere: to a file or folder of the
# tree, and to a heading of it where the link names one.
if ! python3 "$scripts/check-links.py" .; then
    echo "Links of README.md or docs/ that lead nowhere (above)."
    status=1
fi

exit $status
