#pragma once
// language: the translation table and its lookup. Every user-facing text is written in French where the
// code uses it and passes through gettranslation before it is shown.
//
// The table is generated at build time from data/lang/translations.txt (tools/gen-translations.py), so no
// file is read at run time. Its cells are string views into constant data: the table is constant-
// initialised, complete before any static constructor can look a text up, and never changes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/ui/overlay.h"

// One row of the table. Cell order is the order of the language codes (fr, en, cn, ... jp); an empty cell
// means "no translation in that language".
struct langitem {
    std::int32_t _i;       // row id: 1..292 interface texts, 10000..10015 block-palette definitions
    std::string_view fr;   // the key: the French text exactly as the code writes it
    std::string_view en;   // never empty; the fallback of the eight other languages
    std::string_view cn;
    std::string_view sp;
    std::string_view cl;
    std::string_view cr;
    std::string_view pt;
    std::string_view it;
    std::string_view ru;
    std::string_view jp;

    // Cell of language index 0..9 (getlanguageidstr's order); empty for any other index.
    std::string_view cell(int lang) const;
};

class language : public eng::ui::OverlayGui {
public:
    // Code of the language the current scene's labels show; only the scene re-translation reads it.
    static inline std::string oldlang = "fr";
    // Code of the current interface language, read by every lookup.
    static inline std::string newlang = "fr";
    // The rows, in increasing id order.
    static const std::span<const langitem> langitems;

    // The text in the language of newlang. A text that is no key comes back unchanged, with one error
    // line on the diagnostic log. A newlang that is none of the ten codes (upper case included) gives the
    // French key back, without a log line.
    static std::string gettranslation(const std::string& s);
    // Number of languages (10).
    static std::int32_t getlanguagenum();
    // Code of language index 0..9 ("fr", "en", "cn", "sp", "cl", "cr", "pt", "it", "ru", "jp"); no code
    // for any other index.
    static std::optional<std::string> getlanguageidstr(std::int32_t num);
    // Index of an exact code, -1 when it is none of the ten.
    static int getlanguageindex(std::string_view code);
    // Library names pass through here before the device-library drop-down shows them; unchanged.
    static std::string byebyemb(const std::string& s);
    // The row whose key is s, or nullptr.
    static const langitem* findrow(std::string_view s);

    // Scene re-translation and the frame-time overlay belong with the scene labels (defined there).
    static void init();
    // The interface language chosen by index (outside 0..9: English): newlang, the labels re-translated,
    // oldlang, the fonts, and the index kept in "vntlang.bin" for the next start.
    static void setlanguage(std::int32_t index);
    // The language kept by the last change, applied to newlang and the fonts; false (French) when the
    // file is missing or unreadable.
    static bool loadsavedlanguage();
    float deltaTime = 0.0f;  // smoothed unscaled frame time, seconds
    // Off for an embedding host, which shows no frame-time line.
    static inline bool showframetime = true;
    void start() override { init(); }
    void update() override;
    void onGui(eng::ui::Gui& gui) override;
    // The frame-time line: "16.7 ms (60 fps)".
    static std::string frametimeline(float dt);
};
