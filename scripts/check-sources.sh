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

exit $status
