/*
 * Looks a French text up through the installed function if one is set, else through `language`
 * when built in, else returns it unchanged.
 */
#include "blocks/blocklang.h"

#ifdef VANTOR_HAS_LANGUAGE
#include "localisation/language.h"
#endif

namespace blocklang {
namespace {
std::function<std::string(const std::string&)>& translator() {
    // Built on first call, so static initialisers elsewhere can use it; it starts empty, which
    // tr() tests as false.
    static std::function<std::string(const std::string&)> fn;
    return fn;
}
}  // namespace

std::string tr(const std::string& french) {
    if (auto& fn = translator()) return fn(french);
#ifdef VANTOR_HAS_LANGUAGE
    return language::gettranslation(french);
#else
    return french;
#endif
}

std::string& newlang() {
#ifdef VANTOR_HAS_LANGUAGE
    return language::newlang;
#else
    // Starts as the language of the keys, matching the untranslated text tr() returns here.
    static std::string lang = "fr";
    return lang;
#endif
}

void settranslator(std::function<std::string(const std::string&)> fn) { translator() = std::move(fn); }

}  // namespace blocklang
