#!/usr/bin/env bash
# Plants one include at a time in a small tree and checks that
# scripts/check-sources.sh refuses exactly the wrong-way ones, naming file and line.
set -euo pipefail

check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-sources.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

failures=0

# expect <pass|fail> <file under src> <included header>
expect() {
    local verdict="$1" file="$2" header="$3"
    rm -rf "$tree/src" && mkdir -p "$tree/src" "$tree/tests" "$tree/bench"
    mkdir -p "$(dirname "$tree/src/$file")"
    printf '#pragma once\n\n#include "%s"\n' "$header" >"$tree/src/$file"

    local output status=0
    output="$("$check" "$tree" 2>&1)" || status=$?

    if [ "$verdict" = pass ] && [ "$status" -ne 0 ]; then
        echo "FAIL: src/$file including $header was refused:"
        echo "$output"
        failures=$((failures + 1))
    elif [ "$verdict" = fail ] && { [ "$status" -eq 0 ] || ! grep -qF "src/$file:3: " <<<"$output"; }; then
        echo "FAIL: src/$file including $header was not refused at line 3 (status $status):"
        echo "$output"
        failures=$((failures + 1))
    fi
}

expect fail kit/Store.cpp engine/DunvaneAudioProcessor.h
expect fail kit/Store.h dunvane/BuildInfo.h
expect fail kit/Store.cpp model/SongRecords.h
expect fail model/Song.cpp engine/CompiledProject.h
expect fail model/Song.h ui/editor/DunvaneAudioProcessorEditor.h
expect fail model/Song.cpp dictionary/Phrases.h
expect fail engine/Player.cpp midi/MidiFiles.h
expect fail engine/Player.cpp ../ui/widgets/Knob.h
expect fail midi/Export.cpp ui/editor/DunvaneAudioProcessorEditor.h
# Inside ui: widgets <- dialogs and timeline <- editor.
expect fail ui/widgets/Knob.cpp ui/timeline/TimelineCanvas.h
expect fail ui/widgets/Knob.h ui/dialogs/RetouchPanel.h
expect fail ui/widgets/Knob.cpp ui/editor/DunvaneAudioProcessorEditor.h
expect fail ui/timeline/Canvas.h ui/editor/DunvaneAudioProcessorEditor.h
expect fail ui/dialogs/Melody.h ui/editor/NoteToolRecords.h
expect fail ui/dialogs/Melody.cpp ../ui/editor/commands/CommandSupport.h

expect pass kit/Store.cpp kit/PlatformFiles.h
expect pass kit/Store.cpp PlatformFiles.h
expect pass model/Song.cpp kit/Json.h
expect pass engine/Player.cpp model/SongRecords.h
expect pass engine/Player.cpp dunvane/BuildInfo.h
expect pass midi/Export.cpp engine/MidiScheduler.h
expect pass ui/editor/Editor.cpp engine/DunvaneAudioProcessor.h
expect pass ui/editor/commands/Notes.cpp ui/editor/DunvaneAudioProcessorEditor.h
expect pass ui/editor/Layout.cpp ui/timeline/TimelineCanvas.h
expect pass ui/editor/commands/Notes.cpp ui/dialogs/RetouchPanel.h
expect pass ui/timeline/Painting.cpp ui/dialogs/ChordBands.h
expect pass ui/dialogs/Summary.cpp ui/timeline/BeatMarks.h
expect pass ui/dialogs/Retouch.cpp ui/widgets/ThemePainting.h
expect pass ui/widgets/Knob.cpp ui/widgets/ThemePainting.h
expect pass ui/timeline/Canvas.cpp kit/ui/Theme.h

# The JSON rule stays in force beside the layer rule.
rm -rf "$tree/src" && mkdir -p "$tree/src/model"
printf 'auto v = juce::JSON::parse (text);\n' >"$tree/src/model/Reader.cpp"
if "$check" "$tree" >/dev/null 2>&1; then
    echo "FAIL: a raw JSON::parse was not refused"
    failures=$((failures + 1))
fi

# Folders are listed and removed only in the platform layer, in every tree the
# script reads: JUCE's listing makes text of a name unchecked.
# plant <refused|allowed> <file> <line>
plant() {
    local verdict="$1" file="$2" line="$3"
    rm -rf "$tree/src" "$tree/tests" "$tree/bench" "$tree/fuzz"
    mkdir -p "$tree/src" "$tree/tests" "$tree/bench" "$tree/fuzz" "$(dirname "$tree/$file")"
    printf '#include <juce_core/juce_core.h>\n\n%s\n' "$line" >"$tree/$file"

    local output status=0
    output="$("$check" "$tree" 2>&1)" || status=$?

    if [ "$verdict" = allowed ] && [ "$status" -ne 0 ]; then
        echo "FAIL: $file with '$line' was refused:"
        echo "$output"
        failures=$((failures + 1))
    elif [ "$verdict" = refused ] && { [ "$status" -eq 0 ] || ! grep -qF "$file:3:" <<<"$output"; }; then
        echo "FAIL: $file with '$line' was not refused at line 3 (status $status):"
        echo "$output"
        failures=$((failures + 1))
    fi
}

plant refused src/kit/McpPluginBridge.cpp 'void f(const juce::File& folder) { folder.deleteRecursively(false); }'
plant refused src/model/Store.cpp 'auto n = folder.getNumberOfChildFiles(juce::File::findFiles);'
plant refused src/kit/PlatformInfo.cpp 'for (const auto& e : juce::RangedDirectoryIterator(folder, false)) {}'
plant refused src/kit/Paths.h 'juce::DirectoryIterator it(folder, false);'
plant refused tests/support/TemporaryFolders.cpp 'Folder::~Folder() { folder.deleteRecursively(); }'
plant refused tests/kit/StoreTest.cpp 'auto files = folder.findChildFiles(juce::File::findFiles, false);'
plant refused bench/BenchEnvironment.h 'inline void clean() { home.deleteRecursively(); }'
plant refused fuzz/FuzzSupport.h 'inline void clean() { folder.deleteRecursively(); }'
plant allowed src/kit/PlatformFiles.cpp 'juce::RangedDirectoryIterator unused; // the platform layer lists folders'
plant allowed src/kit/PlatformFiles.h '// tavrel::removeEntry, not deleteRecursively'
plant allowed tests/kit/StoreTest.cpp 'auto names = tavrel::listFolderEntries(folder, tavrel::FolderEntries::files);'

[ "$failures" -eq 0 ] && echo "check-sources.sh refused every planted breach and nothing else"
exit $((failures > 0))
