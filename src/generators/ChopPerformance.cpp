#include "generators/PerformanceContext.h"
#include "generators/PerformanceRenderers.h"
#include "model/Retouch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Dunvane
{
namespace
{
constexpr double eps = 1e-9;
constexpr double sixteenth = 0.0625;
constexpr int stopOnLastChord = 2;

bool isExempt(const Groove& groove, double chordStart)
{
    return std::any_of(groove.exemptChanges.begin(), groove.exemptChanges.end(),
                       [chordStart](double beat) { return std::abs(beat - chordStart) <= 1e-6; });
}

juce::Result checkChopSettings(const ChopSettings& settings)
{
    if (settings.push != 0.0 && settings.push != 0.5 && settings.push != 1.0)
        return juce::Result::fail("Push the next chord by an eighth or a quarter, or not at all");

    if (!std::isfinite(settings.strum) || settings.strum < 0.0 || settings.strum > 0.5)
        return juce::Result::fail("Strum spreads a chord by up to half a beat");

    return juce::Result::ok();
}

class ChopRender
{
public:
    ChopRender(PerformanceContext& c, const ChopSettings& s) : context(c), settings(s) {}

    // The release of the chord each written note plays, in the order of the notes.
    std::vector<double> releases;

    juce::Result run()
    {
        range = PitchRange::of(settings);
        octaveShift = range.enabled ? bestOctaveShift(context.changeVoicings(settings), range) : 0;

        finalEntry = context.lastChordEntry();

        firstHits.assign(context.chordStarts.size(), std::nullopt);
        for (std::size_t k = 0; k < context.hits.size(); ++k)
            if (context.startsChord(k))
                firstHits[context.hits[k].chordIndex] = k;

        for (std::size_t k = 0; k < context.hits.size(); ++k)
            if (auto r = playHit(k); r.failed())
                return r;

        return juce::Result::ok();
    }

private:
    // The first hit of a chord that was entered early: the pushed chord is
    // already sounding over its downbeat.
    bool isTiedOver(std::size_t k) const
    {
        const auto& hit = context.hits[k];
        return enteredEarly == hit.chordIndex && context.startsChord(k)
               && hit.beat <= context.chordStarts[hit.chordIndex] + sixteenth;
    }

    bool pushesIntoNext(std::size_t k) const
    {
        const auto& hit = context.hits[k];
        const auto o = hit.chordIndex;
        if (settings.push <= 0.0 || o + 1 >= context.chordStarts.size())
            return false;
        if (context.startsChord(k) && enteredEarly != o)
            return false;

        const double next = context.chordStarts[o + 1];
        return next - hit.beat <= settings.push + context.hitTolerance + eps && !isExempt(settings, next);
    }

    juce::Result playHit(std::size_t k)
    {
        const auto& hit = context.hits[k];
        const double b = hit.beat;
        const bool pushed = pushesIntoNext(k);

        if (isTiedOver(k))
            return juce::Result::ok();

        auto played = hit.chordIndex;
        double velocity = hit.velocity;
        std::vector<ChordTone> tones;
        double sampling = 0.0;

        if (pushed)
        {
            played = hit.chordIndex + 1;
            tones = context.tonesOfChord(played);
            sampling = context.chordSampleBeats[played];

            // The first push into a chord takes the accent of the downbeat it ties over.
            if (enteredEarly != played)
                if (const auto first = firstHits[played])
                    if (context.hits[*first].beat <= context.chordStarts[played] + sixteenth)
                        velocity = std::max(velocity, context.hits[*first].velocity);
            enteredEarly = played;
        }
        else
        {
            tones = context.tonesForHit(hit);
            sampling = context.hitSampleBeat(hit);
        }

        const auto voiced = chopVoicing(settings, context, tones, played);
        const auto fitted = context.fitTonesToRange(voiced, octaveShift, range);
        if (fitted.empty())
            return juce::Result::ok();

        const double release = context.nextHitBeats[played];
        bool rings = false;
        if (settings.ending == stopOnLastChord && played + 1 == context.chordStarts.size()
            && (b >= finalEntry - context.hitTolerance - eps || (pushed && strikesLastEntry(played))))
        {
            if (finalStruck)
                return juce::Result::ok();
            finalStruck = true;
            rings = true;
        }

        double duration = release - b;
        if (!rings)
        {
            const double gateEnd = nextSoundingHit(k, played, release);
            duration = settings.length >= 0.999999999 ? gateEnd - b : (gateEnd - b) * (0.8 * settings.length + 0.2);
        }

        for (const auto& tone : fitted)
        {
            const double end = std::min({b + duration, context.sourceBusyEnd(tone, sampling), release});
            const auto written = context.output.notes.size();
            if (auto r = context.emitNote(tone, b, end - b, velocity); r.failed())
                return r;
            if (context.output.notes.size() > written)
                releases.push_back(release);
        }

        return juce::Result::ok();
    }

    // A push into the last chord where it is struck for the last time is that
    // strike, played early: it rings, and the downbeat it ties over stays silent.
    bool strikesLastEntry(std::size_t played) const
    {
        return context.chordStarts[played] >= finalEntry - eps;
    }

    double nextSoundingHit(std::size_t k, std::size_t played, double release) const
    {
        for (auto j = k + 1; j < context.hits.size(); ++j)
        {
            if (context.hits[j].chordIndex > played)
                return release;
            if (isTiedOver(j) && context.hits[j].chordIndex == played)
                continue;
            return std::min(release, context.hits[j].beat);
        }
        return release;
    }

    PerformanceContext& context;
    const ChopSettings& settings;
    PitchRange range;
    int octaveShift = 0;
    double finalEntry = 0.0;
    std::vector<std::optional<std::size_t>> firstHits;
    std::optional<std::size_t> enteredEarly; // the chord last entered early by a push
    bool finalStruck = false;
};

// A rolled note keeps its length but not past the release of its chord (never
// past the Section's end): it must not ring over the next chord. A roll longer
// than the chord loses the notes that would only start after it.
void endAtTheirReleases(Performance& strummed, const std::vector<double>& releases)
{
    std::vector<NoteEvent> kept;
    kept.reserve(strummed.notes.size());

    for (std::size_t i = 0; i < strummed.notes.size(); ++i)
    {
        auto& note = strummed.notes[i];
        const auto release = std::min(releases[i], strummed.lengthBeats);
        if (note.startBeat >= release - eps)
            continue;

        note.durationBeats = std::min(note.durationBeats, release - note.startBeat);
        kept.push_back(std::move(note));
    }

    strummed.notes = std::move(kept);
}
} // namespace

void performChop(juce::Result& out, Performance& performance, const ChopSettings& settings)
{
    if (auto r = checkChopSettings(settings); r.failed())
    {
        out = r;
        return;
    }

    PerformanceContext context(performance);
    if (auto r = context.prepare(settings); r.failed())
    {
        out = r;
        return;
    }

    ChopRender render(context, settings);
    if (auto r = render.run(); r.failed())
    {
        out = r;
        return;
    }

    if (settings.strum <= 0.0)
    {
        out = context.finish(performance);
        return;
    }

    if (context.output.notes.empty())
    {
        out = juce::Result::fail("This rhythm plays no notes over these chords.");
        return;
    }

    if (auto r = validatePerformanceInProject(context.output); r.failed())
    {
        out = r;
        return;
    }

    // The roll may push the top of a late stab onto the next chord or past the
    // end; those notes are trimmed or dropped before the Pattern is checked.
    if (auto r = strumChords(context.output.notes, settings.strum, settings.strumDirection); r.failed())
    {
        out = r;
        return;
    }

    endAtTheirReleases(context.output, render.releases);
    out = context.finish(performance);
}
} // namespace Dunvane
