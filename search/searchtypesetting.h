#pragma once

#include <QString>

#include <optional>

// The search-type mask as a user writes it: a number 1..7, or names joined
// by ",": "utility" (1), "doccam" (2), "box" (4), "all" (7).
namespace SearchTypeSetting
{

std::optional<int> parse(const QString& text);

// The window's mask: CAMLINQ_SEARCH_TYPE, else [Search] SearchType of the
// settings file, else 1 (utility search only). An unusable value gives 1.
int windowSearchType();

} // namespace SearchTypeSetting
