#pragma once

#include "dictionary/Idea.h"

#include <vector>

// The Dictionary's 100 built-in ideas in their fixed order, each with its
// style. The catalogue is made once per process, on first use, and shared
// read-only by every plug-in instance.

namespace Dunvane::DictionaryIdeas
{
// Makes a new list of all 100 ideas, in catalogue order, each with its style.
std::vector<Idea> buildCatalogue();

// The catalogue: the list buildCatalogue made on the first call, kept until
// the program ends. Safe to call from several threads at once.
const std::vector<Idea>& all();

// Gives the idea the style whose table row holds its id, matched as whole,
// case-sensitive text; an id in no row leaves the style as it was.
void assignStyle(Idea& idea);

// How many times all() has built the catalogue in this process; at most 1.
int catalogueBuildCount() noexcept;
} // namespace Dunvane::DictionaryIdeas
