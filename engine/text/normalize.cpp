/*
 * Strips accents from UTF-8 text with ICU: marks are split off and dropped, and the rest is
 * recomposed; whenever ICU reports an error, the input comes back unchanged.
 */
#include "engine/text/normalize.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace eng::text {

std::string withoutMarks(std::string_view utf8) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    const icu::Normalizer2* nfc = U_SUCCESS(err) ? icu::Normalizer2::getNFCInstance(err) : nullptr;
    if (U_FAILURE(err) || !nfd || !nfc) return std::string(utf8);
    icu::UnicodeString in = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    // fromUTF8 turns malformed bytes into U+FFFD, so finding one is taken as bad input; valid text
    // that holds U+FFFD itself is returned unchanged too.
    if (in.indexOf(char16_t(0xFFFD)) >= 0) return std::string(utf8);
    icu::UnicodeString d = nfd->normalize(in, err), kept;
    if (U_FAILURE(err)) return std::string(utf8);
    for (int32_t i = 0; i < d.length();) {
        UChar32 c = d.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        // Two units for a surrogate pair, else one.
        i += U16_LENGTH(c);
    }
    icu::UnicodeString out = nfc->normalize(kept, err);
    if (U_FAILURE(err)) return std::string(utf8);
    std::string s;
    out.toUTF8String(s);
    return s;
}

}  // namespace eng::text
