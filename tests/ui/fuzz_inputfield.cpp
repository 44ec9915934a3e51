// Random key sequences into single-line, multi-line, limited and masked fields: caret and selection stay in
// range, the text stays valid UTF-16, the limit holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/text.h"
#include "engine/ui/builders.h"
#include "engine/render/rendersystem.h"

using namespace eng;
using namespace eng::ui;

// The first two bytes configure the field and each later byte is one key press. The checks run
// after every press, and a broken rule traps, so the fuzzer keeps the input that led there. World
// and field are built anew per input, so each one replays alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 2000) return 0;
    static const char* keys[] = {"Left", "Right", "Home", "End", "Up", "Down", "PageUp", "PageDown", "Backspace",
                                 "Delete", "Return", "shift+Left", "shift+Right", "shift+Home", "ctrl+a",
                                 "ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z", "ctrl+shift+z", "ctrl+Left", "Escape"};
    // Covers one to four UTF-8 bytes per character, a letter with a combining accent, both line
    // breaks and a byte that is never valid UTF-8.
    static const char* chars[] = {"a", "é", "中", "😀", "\r", "\n", "e\xCC\x81", " ", "-", ".", "1", "\xff"};
    World w;
    w.service<RenderSystem>();
    Canvas& c = makeScreenCanvas(w, "Canvas");
    auto* f = makeInputField(&c.object(), "F", {200, 60});
    // Remainder and quotient make the two settings independent: a first byte of 7 gives line type
    // 1 and content type 2.
    f->lineType = InputField::LineType(data[0] % 3);
    f->contentType = InputField::ContentType(data[0] / 3 % 4);
    // An odd byte sets the limit to an eighth of itself, so 41 gives 5. Even bytes, and odd ones
    // below 8, give 0, for which the length check is skipped.
    int limit = (data[1] & 1) ? data[1] / 8 : 0;
    f->characterLimit = limit;
    f->activate();
    for (std::size_t i = 2; i < size; ++i) {
        std::uint8_t b = data[i];
        if (b < 128)
            f->processKeyEvent(keys[b % (sizeof keys / sizeof *keys)]);
        else
            f->processKey(KeyEvent{0, true, false, 0, chars[b % (sizeof chars / sizeof *chars)]});
        const auto& t = f->text16();
        int n = int(t.size());
        // Positions lie between UTF-16 units, so n itself, after the last unit, is valid.
        if (f->caretPosition() < 0 || f->caretPosition() > n) __builtin_trap();
        if (f->selectionAnchorPosition() < 0 || f->selectionAnchorPosition() > n) __builtin_trap();
        if (limit > 0 && n > limit) __builtin_trap();
        for (int k = 0; k < n; ++k) {
            // An emoji takes two units, a lead (D800 to DBFF) and a trail (DC00 to DFFF). Deleting
            // or cutting off one half leaves the other alone, which the next two lines catch.
            bool lead = (t[std::size_t(k)] & 0xFC00) == 0xD800, trail = (t[std::size_t(k)] & 0xFC00) == 0xDC00;
            if (lead && (k + 1 >= n || (t[std::size_t(k + 1)] & 0xFC00) != 0xDC00)) __builtin_trap();
            if (trail && (k == 0 || (t[std::size_t(k - 1)] & 0xFC00) != 0xD800)) __builtin_trap();
        }
        // Some keys can end the editing; without this the rest of the input would go to an
        // unfocused field.
        if (!f->isFocused()) f->activate();
    }
    return 0;
}
