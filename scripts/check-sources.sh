#!/usr/bin/env bash
# House rules that a compiler cannot check. Exits non-zero on a breach.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

status=0

# JSON text enters and leaves only through tavrel::json (src/kit/Json.cpp): JUCE's parser
# recurses without limit and its writer emits invalid escapes.
if hits=$(grep -rnE 'JSON::(parse|fromString|toString|writeToStream)' src tests bench \
        --include='*.cpp' --include='*.h' | grep -v '^src/kit/Json.cpp:'); then
    echo "JSON parsed or written outside tavrel::json:"
    echo "$hits"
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

# Names in a folder are outside bytes too: folders are listed through
# tavrel::listFolderEntries (src/kit/PlatformFiles.cpp), which checks them.
if hits=$(grep -rnE 'DirectoryIterator|findChildFiles|getNumberOfChildFiles' src \
        --include='*.cpp' --include='*.h' | grep -v '^src/kit/PlatformFiles.cpp:'); then
    echo "Folder listed without tavrel::listFolderEntries:"
    echo "$hits"
    status=1
fi

exit $status
