#pragma once
// The translation service as the block catalogue uses it: the French text is the key. Connected to
// `language` when the localisation folder is part of the build; tests may put their own table in front.
#include <functional>
#include <string>

namespace blocklang {

// The text in the current language.
std::string tr(const std::string& french);
// The current interface language code ("fr", "en", ...), writable (option mapping switches it for a
// moment).
std::string& newlang();
// Replaces the lookup (tests with their own fr/en tables); an empty function restores the default.
void settranslator(std::function<std::string(const std::string&)> fn);

}  // namespace blocklang
