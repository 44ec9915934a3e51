// Any text, caret and key sequence through the completion pass and the colouring: never a crash, and
// the colour tags always balanced.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/widgets/codeeditor.h"
#include "python/completion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::World* w = [] {
        auto* world = new eng::World;
        world->makeCurrent();
        return world;
    }();
    static eng::widgets::CodeEditor* ed =
        &eng::widgets::CodeEditor::make(&eng::ui::makeScreenCanvas(*w, "Canvas").object(), "code", {400, 300});
    static completion* c = [] {
        auto* x = w->create("c")->add<completion>();
        x->prog = ed->object().ref();
        x->completionwindow = w->create("popup")->ref();
        completion::words = completion::basewords();
        return x;
    }();
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>(data[0], size - 1);
    std::string text(reinterpret_cast<const char*>(data) + 1, split);
    ed->setText(text);
    ed->setCaretPosition(int(data[1]) % (int(text.size()) + 1));
    c->inittime = 0;
    for (std::size_t i = 1 + split; i < size; ++i) {
        completion::keys k;
        k.down = data[i] & 1;
        k.up = data[i] & 2;
        k.escape = data[i] & 4;
        k.enter = data[i] & 8;
        k.tab = data[i] & 16;
        completion::progchanged = 2;
        c->pass(*ed, k);
    }
    const std::string rtf = c->tosyntaxrtf(text);
    std::size_t open = 0, close = 0;
    for (std::size_t p = 0; (p = rtf.find("<color=#", p)) != std::string::npos; ++p) ++open;
    for (std::size_t p = 0; (p = rtf.find("</color>", p)) != std::string::npos; ++p) ++close;
    // Letters and the characters of strings and comments are each wrapped in their own pair, so a tag the
    // text itself holds never survives whole: every tag in the output is one of a pair.
    if (open != close) __builtin_trap();
    bool exact = false;
    std::int32_t start = 0;
    completion::candidates(completion::typedword(text, int(text.size()), start), exact);
    return 0;
}
