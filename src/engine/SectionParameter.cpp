/*
 * Maps a host's 0 to 1 parameter value to a Section of the current Project, with one extra
 * position after the last Section for Auto-Advance. With n Sections, index i lies at i / n, so a
 * stored value can mean another Section once the count changes. The value is a single atomic
 * float, while names and counts come from a Project snapshot fetched through the source callback.
 */
#include "engine/SectionParameter.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Dunvane
{
namespace
{
int sectionCountOf(const Project* project) noexcept
{
    return project == nullptr ? 0 : static_cast<int>(project->sections.size());
}

// The leading integer of a text (optional sign, then digits; 0 when there are
// no digits). juce::String::getIntValue wraps around on long digit runs, so a
// huge number could land on a small Section, and negating the most negative
// int is undefined; this one saturates instead, which keeps "a number above
// the Section count means Auto-Advance" true for any length of number.
int leadingInteger(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Capping at the int limit after each digit keeps the next multiplication by 10 within long
    // long, and lets the final negation fit an int.
    constexpr long long limit = std::numeric_limits<int>::max();
    long long magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = std::min(limit, magnitude * 10 + static_cast<long long>(c - '0'));

    return static_cast<int>(negative ? -magnitude : magnitude);
}
} // namespace

SectionParameter::SectionParameter(ProjectSource source)
    : juce::RangedAudioParameter(juce::ParameterID{parameterIdentifier, parameterVersionHint}, "Section",
                                 juce::AudioProcessorParameterWithIDAttributes()
                                     .withCategory(juce::AudioProcessorParameter::genericParameter)
                                     .withAutomatable(true)
                                     .withMeta(false)
                                     .withInverted(false)),
      currentProject(std::move(source))
{
}

SectionParameter::~SectionParameter() = default;

int SectionParameter::indexForValue(float v, int sectionCount) noexcept
{
    // Without Sections the only position is index 0, which textForIndex shows as Auto-Advance.
    if (sectionCount <= 0)
        return 0;

    // With 4 Sections, 0.5 gives 2, the third Section; 0.6 scales to 2.4 and rounds to the same
    // one; 1.0 gives 4, Auto-Advance.
    const float scaled = static_cast<float>(sectionCount) * v;
    return juce::jlimit(0, sectionCount, juce::roundToInt(scaled));
}

float SectionParameter::valueForIndex(int index, int sectionCount) noexcept
{
    if (sectionCount <= 0)
        return 0.0f;

    return static_cast<float>(juce::jlimit(0, sectionCount, index)) / static_cast<float>(sectionCount);
}

std::shared_ptr<const Project> SectionParameter::snapshot() const
{
    // An empty source yields no Project, which sectionCountOf counts as 0 Sections.
    return currentProject ? currentProject() : nullptr;
}

int SectionParameter::getSectionCount() const
{
    return sectionCountOf(snapshot().get());
}

int SectionParameter::indexForValue(float v) const
{
    return indexForValue(v, getSectionCount());
}

float SectionParameter::valueForIndex(int index) const
{
    return valueForIndex(index, getSectionCount());
}

int SectionParameter::getSectionIndex() const
{
    return indexForValue(getValue());
}

juce::String SectionParameter::textForIndex(const Project* project, int index)
{
    const auto count = sectionCountOf(project);
    jassert(index >= 0 && index <= count);

    // A null Project has a count of 0, so index 0 returns here before project is dereferenced.
    if (index >= count)
        return autoAdvanceText;

    const auto& name = project->sections[static_cast<size_t>(juce::jmax(0, index))].name;
    return name.isEmpty() ? "Section " + juce::String(juce::jmax(0, index) + 1) : name;
}

float SectionParameter::getValue() const
{
    return value.load(std::memory_order_relaxed);
}

void SectionParameter::setValue(float newValue)
{
    // Relaxed order is enough because no other data is published through this value.
    value.store(juce::jlimit(0.0f, 1.0f, newValue), std::memory_order_relaxed);
}

float SectionParameter::getDefaultValue() const
{
    return 0.0f;
}

int SectionParameter::getNumSteps() const
{
    return juce::jmax(getSectionCount() + 1, 1);
}

bool SectionParameter::isDiscrete() const
{
    // The VST3 wrapper of JUCE 7.0.5 would freeze a discrete parameter at the
    // step count of the song it was built with; see the header.
    return false;
}

bool SectionParameter::isBoolean() const
{
    return false;
}

juce::String SectionParameter::getText(float normalisedValue, int /*maximumStringLength*/) const
{
    // Count and name come from the same snapshot, so a Project swapped in meanwhile cannot put the
    // index out of range.
    const auto project = snapshot();
    return textForIndex(project.get(), indexForValue(normalisedValue, sectionCountOf(project.get())));
}

float SectionParameter::getValueForText(const juce::String& text) const
{
    const auto project = snapshot();
    const auto count = sectionCountOf(project.get());
    const auto trimmed = text.trim();

    // The order sets priority: the Auto-Advance text wins over a Section of that name, and a
    // Section named "3" wins over the third Section.
    if (trimmed.equalsIgnoreCase(autoAdvanceText))
        return valueForIndex(count, count);

    for (int i = 0; i < count; ++i)
        if (project->sections[static_cast<size_t>(i)].name.equalsIgnoreCase(trimmed))
            return valueForIndex(i, count);

    const auto number = leadingInteger(trimmed);
    // Numbers count from 1: with 4 Sections, "2" gives 0.25, and "9" is clamped to 1.0,
    // Auto-Advance.
    return number < 1 ? 0.0f : valueForIndex(number - 1, count);
}

juce::StringArray SectionParameter::getAllValueStrings() const
{
    const auto project = snapshot();
    const auto count = sectionCountOf(project.get());
    juce::StringArray texts;

    // Runs up to and including count, so the list ends with Auto-Advance and has that one entry
    // when there are no Sections.
    for (int i = 0; i <= count; ++i)
        texts.add(textForIndex(project.get(), i));

    return texts;
}

const juce::NormalisableRange<float>& SectionParameter::getNormalisableRange() const
{
    // Static because a reference is returned; the default range runs from 0 to 1 without steps.
    static const juce::NormalisableRange<float> range;
    return range;
}
} // namespace Dunvane
