#pragma once
// Unicode normalisation of UTF-8 texts.
#include <string>
#include <string_view>

namespace eng::text {

// Canonical decomposition, without the non-spacing marks it yields, recomposed: "Zoé" -> "Zoe",
// "Ærø" unchanged (neither letter decomposes). Invalid UTF-8 comes back as it was.
std::string withoutMarks(std::string_view utf8);

}  // namespace eng::text
