/*
 * Turns project JSON into comparable snapshots and replaces the live project with rollback. A
 * value is rewritten in canonical form, written as text and hashed, so two projects with equal
 * content get the same content revision whatever their key order. Refreshing exports the project,
 * compares it with the last export and moves the numeric revision only when the content digest
 * changed. An apply prepares a candidate, hands it to the processor, refreshes, and accepts the
 * result only if the digest matches the candidate's; otherwise it puts the previous snapshot back.
 * These steps share the current snapshot, which must be fresh before a candidate is prepared.
 */
#include "kit/McpPluginBridge.h"

#include "kit/Json.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>

namespace tavrel
{
namespace
{
// The exact type test turns away classes derived from DynamicObject, which may carry behaviour or
// state that a list of properties does not show.
bool isPlainObject(const juce::var& value)
{
    const auto* object = value.getDynamicObject();
    return object != nullptr && typeid(*object) == typeid(juce::DynamicObject);
}

// A new object holding the same top-level values, so keys can be set or
// removed without touching the original; nested values are shared, which is
// safe because nothing here changes a value in place.
juce::var copyTopLevel(const juce::var& object)
{
    auto* copy = new juce::DynamicObject();
    const juce::var result(copy);

    for (const auto& property : object.getDynamicObject()->getProperties())
        copy->setProperty(property.name, property.value);

    return result;
}

// Exact equality of two values as exportJson returns them: same kinds, same
// keys in the same order, same numbers. Stricter than equal canonical forms
// (2 and 2.0 differ here), so a "same" answer is always safe to rely on.
bool sameJsonValue(const juce::var& a, const juce::var& b)
{
    if (a.isVoid() || a.isBool() || a.isInt() || a.isInt64() || a.isString())
    {
        // Kinds are compared first because var::equals converts between types. An int 1 and an
        // int64 1 therefore count as different, which only costs a full rebuild of the snapshot.
        if (a.isVoid() != b.isVoid() || a.isBool() != b.isBool() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64()
            || a.isString() != b.isString())
            return false;

        return a.isString() ? a.toString() == b.toString() : a.equals(b);
    }

    // NaN never equals itself, so an export holding one always goes on to canonicalise, which
    // refuses it. 0.0 and -0.0 compare equal, which is harmless because both become the integer 0
    // there.
    if (a.isDouble())
        return b.isDouble() && static_cast<double>(a) == static_cast<double>(b);

    if (const auto* arrayA = a.getArray())
    {
        const auto* arrayB = b.getArray();

        if (arrayB == nullptr || arrayA->size() != arrayB->size())
            return false;

        for (int i = 0; i < arrayA->size(); ++i)
            if (!sameJsonValue(arrayA->getReference(i), arrayB->getReference(i)))
                return false;

        return true;
    }

    // Undefined values, methods and binary data also end up here and count as different, so they
    // cannot skip the checks in canonicalise.
    if (!isPlainObject(a) || !isPlainObject(b))
        return false;

    const auto& propertiesA = a.getDynamicObject()->getProperties();
    const auto& propertiesB = b.getDynamicObject()->getProperties();

    if (propertiesA.size() != propertiesB.size())
        return false;

    for (int i = 0; i < propertiesA.size(); ++i)
        if (propertiesA.getName(i) != propertiesB.getName(i)
            || !sameJsonValue(propertiesA.getValueAt(i), propertiesB.getValueAt(i)))
            return false;

    return true;
}

// Recurses depth first and returns the first failure it meets. The output is assigned only once a
// value has been converted completely, so a failure leaves it as it was.
juce::Result canonicalise(const juce::var& value, juce::var& out)
{
    if (value.isUndefined() || value.isMethod() || value.isBinaryData())
        return juce::Result::fail("Project contains a non-JSON value");

    if (value.isDouble())
    {
        const double number = static_cast<double>(value);

        if (!std::isfinite(number))
            return juce::Result::fail("Project contains a non-finite number");

        // 2.0 and 2 must give the same text and so the same revision.
        constexpr double twoToThe63 = 9223372036854775808.0;

        // The lower bound is inclusive because -2^63 fits an int64, the upper one exclusive
        // because 2^63 does not and casting it would be undefined. So 3.0 becomes 3, while 2.5 and
        // 1e19 stay doubles.
        if (std::trunc(number) == number && number >= -twoToThe63 && number < twoToThe63)
            out = static_cast<juce::int64>(number);
        else
            out = value;

        return juce::Result::ok();
    }

    if (const auto* elements = value.getArray())
    {
        juce::Array<juce::var> canonicalElements;
        canonicalElements.ensureStorageAllocated(elements->size());

        for (const auto& element : *elements)
        {
            juce::var canonicalElement;
            const auto result = canonicalise(element, canonicalElement);

            if (result.failed())
                return result;

            canonicalElements.add(std::move(canonicalElement));
        }

        out = std::move(canonicalElements);
        return juce::Result::ok();
    }

    // Null, booleans, integers and strings are already canonical. An int and an int64 of the same
    // value need no merging, since both are written with the same digits.
    if (!value.isObject())
    {
        out = value;
        return juce::Result::ok();
    }

    if (!isPlainObject(value))
        return juce::Result::fail("Project contains an unsupported object");

    const auto& properties = value.getDynamicObject()->getProperties();
    // Each name is paired with its original position so the value can be found again after
    // sorting: keys "b", "a" become ("a", 1), ("b", 0). Names within one object are unique, so the
    // sort has no ties.
    std::vector<std::pair<std::string, int>> order;
    order.reserve(static_cast<size_t>(properties.size()));

    for (int i = 0; i < properties.size(); ++i)
        order.emplace_back(properties.getName(i).toString().toStdString(), i);

    // Plain byte order of the UTF-8 names: the same for every locale and build.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // The var takes ownership at once, so the early return for a failed nested value releases the
    // half-built object.
    auto* object = new juce::DynamicObject();
    const juce::var result(object);

    for (const auto& [name, index] : order)
    {
        juce::var canonicalValue;
        const auto converted = canonicalise(properties.getValueAt(index), canonicalValue);

        if (converted.failed())
            return converted;

        // DynamicObject keeps insertion order, so adding the keys in sorted order is what makes
        // the written text sorted.
        object->setProperty(properties.getName(index), std::move(canonicalValue));
    }

    out = result;
    return juce::Result::ok();
}
} // namespace

juce::String McpPluginBridge::jsonText(const juce::var& value)
{
    return json::toString(value, false);
}

// Counts bytes, not characters, because the size limits are byte limits: "é" counts as 2.
size_t McpPluginBridge::utf8Size(const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

juce::Result McpPluginBridge::canonicaliseJson(const juce::var& value, juce::var& canonical)
{
    juce::var result;
    const auto converted = canonicalise(value, result);

    if (converted.wasOk())
        canonical = std::move(result);

    return converted;
}

// Expects canonical input; otherwise key order or 2.0 against 2 would alter the digest. Ignored
// keys are dropped at the top level only: with "view" ignored, {"a":1,"view":2} and
// {"a":1,"view":5} get the same revision, while a nested "view" still counts.
juce::String McpPluginBridge::contentRevisionOf(const juce::var& canonical) const
{
    auto hashed = canonical;

    if (!config.revisionIgnoredKeys.isEmpty() && canonical.getDynamicObject() != nullptr)
    {
        // Assigning a var shares its object, so removing keys without this copy would also strip
        // them from the snapshot's own JSON.
        hashed = copyTopLevel(canonical);

        for (const auto& key : config.revisionIgnoredKeys)
            hashed.getDynamicObject()->removeProperty(key);
    }

    const auto text = jsonText(hashed);
    return juce::SHA256(text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}

juce::Result McpPluginBridge::makeCandidate(const juce::var& project, Snapshot& candidate) const
{
    return makeSnapshot(project, "Project must be a JSON object", "Project exceeds the 4 MB limit", candidate);
}

juce::Result McpPluginBridge::exportSnapshot(const juce::var& project, Snapshot& exported) const
{
    return makeSnapshot(project, "exportJson must return a JSON object", "Exported project exceeds the 4 MB limit",
                        exported);
}

// Leaves the numeric revision at 0; refreshSnapshot assigns it when a snapshot becomes current.
// The output is replaced only after every check has passed.
juce::Result McpPluginBridge::makeSnapshot(const juce::var& project, const char* notAnObject, const char* tooLarge,
                                           Snapshot& snapshot) const
{
    if (project.getDynamicObject() == nullptr)
        return juce::Result::fail(notAnObject);

    Snapshot made;
    const auto converted = canonicaliseJson(project, made.json);

    if (converted.failed())
        return converted;

    made.text = jsonText(made.json);

    // The limit applies to the canonical text, not to the text the project arrived as. Exactly
    // 4190208 bytes still passes.
    if (utf8Size(made.text) > maxProjectTextBytes)
        return juce::Result::fail(tooLarge);

    made.contentRevision = contentRevisionOf(made.json);
    snapshot = std::move(made);
    return juce::Result::ok();
}

// On failure the current snapshot, the stored export and the counter all keep their old values,
// because they are assigned only after the last check. The revision counts changes, not states:
// content going from A to B and back to A gives 1, 2, 3, although the content revision of 3 equals
// that of 1.
juce::Result McpPluginBridge::refreshSnapshot()
{
    if (!config.exportJson)
        return juce::Result::fail("Missing MCP exportJson callback");

    const auto project = config.exportJson();

    // Every request refreshes twice and the project rarely changes between
    // them; an export equal to the last one would give the same snapshot.
    if (current.contentRevision.isNotEmpty() && sameJsonValue(project, currentExport))
        return juce::Result::ok();

    Snapshot exported;
    const auto result = exportSnapshot(project, exported);

    if (result.failed())
        return result;

    // A digest is never empty, so an empty content revision means that no snapshot has been built
    // yet.
    const bool firstRefresh = current.contentRevision.isEmpty();
    const bool changed = firstRefresh || exported.contentRevision != current.contentRevision;
    auto revision = revisionCounter;

    if (firstRefresh)
    {
        revision = 1;
    }
    else if (changed)
    {
        if (revisionCounter == std::numeric_limits<juce::int64>::max())
            return juce::Result::fail("MCP project revision is exhausted");

        revision = revisionCounter + 1;
    }

    // Also when only ignored keys changed: the text follows the project while
    // both revisions stay.
    exported.revision = revision;
    current = std::move(exported);
    // A deep copy is needed because vars share objects: if the exporter later changed the object
    // it returned, a shared copy would change too and the comparison above would miss it.
    currentExport = project.clone();
    revisionCounter = revision;
    // Must follow the assignment of the current snapshot, from which the history reads its values.
    updateIgnoredKeyHistory(changed);
    return juce::Result::ok();
}

// After a content change each history restarts with just the present value, if the project has
// that key. Otherwise new values are appended, and a value seen before keeps its place.
void McpPluginBridge::updateIgnoredKeyHistory(bool changed)
{
    auto* project = current.json.getDynamicObject();

    for (auto& [key, history] : ignoredKeyHistory)
    {
        if (changed)
            history.clear();

        if (project == nullptr || !project->hasProperty(key))
            continue;

        const auto text = jsonText(project->getProperty(key));

        if (history.contains(text))
            continue;

        // Bounds the list at 64 texts: a 65th distinct value pushes out the oldest.
        if (history.size() >= maxIgnoredKeyHistory)
            history.remove(0);

        history.add(text);
    }
}

// Finds ignored keys where the client merely sends back a value the project has had since its
// content last changed. If a key went from 1 to 2, a client sending 1 gets the key listed, so the
// present 2 can survive; sending 3 leaves it unlisted and the 3 goes through. A key the client
// omits is not listed either.
juce::StringArray McpPluginBridge::keysToKeep(const juce::var& clientProject) const
{
    juce::StringArray keys;
    const auto* project = clientProject.getDynamicObject();

    if (project == nullptr)
        return keys;

    for (const auto& [key, history] : ignoredKeyHistory)
        if (project->hasProperty(key) && history.contains(jsonText(project->getProperty(key))))
            keys.add(key);

    return keys;
}

juce::Result McpPluginBridge::prepareCandidate(const juce::var& project, const juce::StringArray& keptKeys,
                                               Snapshot& candidate, juce::String& errorCode) const
{
    auto prepared = project;

    // Kept keys take their state from the current snapshot, including absence: a key the current
    // project lacks is removed from the candidate. The work happens on a copy, so the caller's
    // project stays unchanged.
    if (!keptKeys.isEmpty() && project.getDynamicObject() != nullptr)
    {
        prepared = copyTopLevel(project);
        auto* target = prepared.getDynamicObject();
        const auto* source = current.json.getDynamicObject();

        for (const auto& key : keptKeys)
        {
            if (source != nullptr && source->hasProperty(key))
                target->setProperty(key, source->getProperty(key).clone());
            else
                target->removeProperty(key);
        }
    }

    // Normalising comes before hashing because applyCandidate compares the candidate's digest with
    // the export made afterwards. A default filled in by the processor would otherwise look like a
    // mismatch.
    if (config.normaliseJson)
    {
        juce::var normalised;
        const auto result = config.normaliseJson(prepared, normalised);

        if (result.failed())
        {
            errorCode = "VALIDATION_FAILED";
            return result;
        }

        prepared = normalised;
    }

    const auto made = makeCandidate(prepared, candidate);

    if (made.failed())
        errorCode = "INVALID_PROJECT";

    return made;
}

// The caller must pass a fresh snapshot as previous, since it serves both as the rollback target
// and as the measure of whether anything changed. The output is filled only on success.
juce::Result McpPluginBridge::applyCandidate(const Snapshot& candidate, const Snapshot& previous,
                                             juce::String& errorCode, Snapshot& applied)
{
    const auto applyResult = config.applyJson(candidate.json);
    // Refreshes before looking at the apply result, because a failed apply may still have changed
    // part of the project.
    const auto refreshResult = refreshSnapshot();

    if (applyResult.failed())
    {
        // When the digest shows the content untouched, no rollback is made and the revision stays.
        // A partial change that is rolled back moves it twice, for example from 5 to 6 and then to
        // 7.
        const bool unchanged = refreshResult.wasOk() && current.contentRevision == previous.contentRevision;

        if (unchanged || restorePrevious(previous))
        {
            errorCode = "APPLY_FAILED";
            const auto& message = applyResult.getErrorMessage();
            return juce::Result::fail(message.isNotEmpty() ? message : juce::String("Could not apply project"));
        }

        errorCode = "ROLLBACK_FAILED";
        const auto& message = applyResult.getErrorMessage();
        return juce::Result::fail("Apply failed and the previous project could not be restored: "
                                  + (message.isNotEmpty() ? message : juce::String("Unknown apply error")));
    }

    // The processor may now hold the new project while the current snapshot still describes the
    // old one, so the previous project is applied again before the export error is returned.
    if (refreshResult.failed())
    {
        if (!restorePrevious(previous))
        {
            errorCode = "ROLLBACK_FAILED";
            return juce::Result::fail("Project applied, but its state could not be verified or restored");
        }

        errorCode = "EXPORT_FAILED";
        return refreshResult;
    }

    // Only content counts here; a difference limited to ignored keys is accepted.
    if (current.contentRevision != candidate.contentRevision)
    {
        if (restorePrevious(previous))
        {
            errorCode = "APPLY_MISMATCH";
            return juce::Result::fail("Applied project differs from the validated candidate");
        }

        errorCode = "ROLLBACK_FAILED";
        return juce::Result::fail("Applied project differed from the candidate and rollback failed");
    }

    // Returns the exported state rather than the candidate, whose revision is still 0.
    applied = current;
    return juce::Result::ok();
}

bool McpPluginBridge::restorePrevious(const Snapshot& previous)
{
    // Refresh even after a failed apply, so the snapshot follows whatever the
    // processor now holds.
    const auto applyResult = config.applyJson(previous.json);
    const auto refreshResult = refreshSnapshot();
    // The digest is checked as well, since an apply that reports success may still leave other
    // content behind.
    return applyResult.wasOk() && refreshResult.wasOk() && current.contentRevision == previous.contentRevision;
}

// Keeps the current value of every ignored key, whatever the given project says about them. It
// does not refresh first, so the current snapshot must already match the processor.
juce::Result McpPluginBridge::applyProject(const juce::var& project, juce::String& errorCode, Snapshot& applied)
{
    Snapshot candidate;
    const auto prepared = prepareCandidate(project, config.revisionIgnoredKeys, candidate, errorCode);

    if (prepared.failed())
        return prepared;

    // Has to be a copy, because the refresh inside applyCandidate replaces the current snapshot
    // and a reference would lose the rollback target.
    const auto previous = current;
    return applyCandidate(candidate, previous, errorCode, applied);
}
} // namespace tavrel
