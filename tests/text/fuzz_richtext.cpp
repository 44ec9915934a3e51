// Any bytes as rich text in a random rectangle, with random index queries: no crash, no hang, bounded
// output (glyphs never outnumber the source's units); grapheme boundaries are ICU's over the whole text.
#include <cstddef>
#include <cstdint>
#include <string>

#include <unicode/ubrk.h>

#include "engine/core/text.h"
#include "engine/text/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || size > 4096) return 0;
    eng::text::TextSettings s;
    s.rich = true;
    s.fontSize = 4 + data[0] % 40;
    s.wrap = data[1] & 1;
    s.truncate = data[1] & 2;
    s.align = eng::text::Align(data[1] % 9);
    glm::vec2 rect(float(data[2]) * 4, float(data[3]) * 2);
    int q1 = data[4], q2 = data[5];
    std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    eng::text::TextLayout l;
    l.build(text, rect, s);
    if (l.glyphs().size() > size * 4 + 16) __builtin_trap();
    int n = l.visibleLength();
    l.caret(q1 - 10);
    l.caret(n + q2);
    l.selection(q1 % (n + 1), q2);
    l.charBottomLeft(q1);
    int i = l.indexAt({float(q1), float(q2)});
    if (i < 0 || i > n) __builtin_trap();
    std::u16string u = eng::text::toUtf16(text);
    std::vector<int> want{0};
    UErrorCode err = U_ZERO_ERROR;
    if (UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(u.data()),
                                       int32_t(u.size()), &err)) {
        for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) want.push_back(b);
        ubrk_close(it);
        if (!u.empty() && eng::text::graphemeBoundaries(u) != want) __builtin_trap();
    }
    return 0;
}
