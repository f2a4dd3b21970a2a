#!/usr/bin/env bash
# House rules that a compiler cannot check. Exits non-zero on a breach.
#
# usage: check-sources.sh [tree]   (default: this repository; the tests point it at planted trees)
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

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
# A file may include its own layer and any layer below it.
layer_rank() {
    case "$1" in
        kit) echo 0 ;;
        model) echo 1 ;;
        engine | dunvane) echo 2 ;;
        midi | generators | dictionary) echo 3 ;;
        ui) echo 4 ;;
        *) echo -1 ;;
    esac
}

# Wrong-way includes that a pending move will remove, as "file:included header".
known_wrong_way=()

wrong_way=""
while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    header="$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' <<<"${rest#*:}")"
    header="${header#../}"
    [[ "$header" == */* ]] || continue # beside the including file
    layer="$(cut -d/ -f2 <<<"$file")"
    used="${header%%/*}"
    [ "$(layer_rank "$layer")" -ge 0 ] || continue
    [ "$(layer_rank "$used")" -gt "$(layer_rank "$layer")" ] || continue
    [[ " ${known_wrong_way[*]} " == *" $file:$header "* ]] && continue
    wrong_way+="$file:$line: $layer includes $header"$'\n'
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src --include='*.cpp' --include='*.h' || true)

if [ -n "$wrong_way" ]; then
    echo "Includes against the layer directions (kit <- model <- engine <- midi/generators/dictionary <- ui):"
    printf '%s' "$wrong_way"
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

exit $status
