#pragma once
// completion: the Python editor's word completion and colouring. Each frame it colours the program into
// the overlay text drawn over the editor, and offers the words that start like the one being typed in a
// pop-up list (Down and Up choose, Return inserts, Escape dismisses for that word).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace eng::widgets {
class CodeEditor;
}

class completion : public eng::Component {
public:
    using word = std::pair<std::string, std::string>;  // the word, its help
    static inline std::vector<word> words;
    static inline std::int32_t nkw = 0;
    static inline bool complistison = false, shide = false, pleaseinit = false;
    static inline std::int32_t progchanged = 0;
    // The language's words and the common calls, in offer order (41 pairs).
    static const std::vector<word>& basewords();

    // Instance state, in stored order.
    std::vector<std::int32_t> wordsbylength;  // indexes of words, longest first
    std::int32_t inittime = 0;
    std::vector<std::string> curkeywords;
    std::int32_t compos = 0;
    eng::Ref<eng::Object> completionwindow, complist, help;
    std::string lastprog;
    std::int32_t lastcaretpos = 0;
    std::int32_t posxstartkeyword = 0, posystartkeyword = 0;
    std::string keyw;
    std::int32_t dontshowforthispos = -1;
    bool updown = false, downdown = false;
    std::string lastbrutlist;
    eng::Ref<eng::Object> prog;      // the code editor's object
    eng::Ref<eng::Object> syntaxhl;  // the coloured overlay label

    void init();
    void hidew() { shide = true; }
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;

    // Keys held this frame, as the pass reads them.
    struct keys {
        bool down = false, up = false, escape = false, enter = false, tab = false;
        bool typedother = false;  // keys besides the Return typed in the same frame
    };
    // One pass over the editor with these keys (update reads them from the input).
    void pass(eng::widgets::CodeEditor& ed, const keys& k);
    // The editor's text is the one the list was made for with a Return's line break at its caret, and the
    // chosen entry still extends the word there.
    bool returnedinto(const eng::widgets::CodeEditor& ed, const std::string& text) const;

    // Line/column <-> index of a text (lines split at LF): -1 when there is no such place.
    static std::int32_t postocp(const std::string& text, std::int32_t x, std::int32_t y);
    static std::pair<std::int32_t, std::int32_t> cptopos(const std::string& text, std::int32_t i);
    static char getcharat(const std::string& text, std::int32_t x, std::int32_t y);
    // The word being typed before the caret (digits, letters and "."), and where it starts.
    static std::string typedword(const std::string& text, std::int32_t caret, std::int32_t& start);
    // The candidates for a typed word, in word order; none (and found set) when one equals it exactly.
    static std::vector<std::int32_t> candidates(const std::string& typed, bool& exact);
    // The program in colour tags: keywords, comments, strings, numbers and names.
    std::string tosyntaxrtf(const std::string& text);
    void sortwords();

    std::vector<std::string> shownlist;  // the candidates shown now (the driver and tests read it)
};
