#pragma once

#include <ostream>

namespace Dunvane::test
{
// One MIDI event as the tests compare it: where it lies (a sample of the
// rendered audio, a tick of a MIDI file) and its status and data bytes, with
// missing data bytes left at 0. GoogleTest prints it through PrintTo.
template <typename Position>
struct MidiEventAt
{
    Position at{};
    int status = 0;
    int data1 = 0;
    int data2 = 0;

    bool operator==(const MidiEventAt&) const = default;
};

template <typename Position>
void PrintTo(const MidiEventAt<Position>& e, std::ostream* os)
{
    *os << "{at " << e.at << ", status 0x" << std::hex << e.status << std::dec << ", " << e.data1 << ", " << e.data2
        << "}";
}
} // namespace Dunvane::test
