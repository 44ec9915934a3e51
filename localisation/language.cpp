/*
 * Finds the row whose French text equals the given string and returns that row's cell for the
 * current language. A language code becomes an index through codes, and langitem::cell turns the
 * index into a column, so the array and the switch must keep the same order. The helpers report a
 * miss as -1, nullptr or nullopt, and gettranslation turns it into usable text.
 */
#include "localisation/language.h"

#include "engine/core/log.h"

namespace {

// Index order is the order of the cells and of the start screen's drop-down.
constexpr std::array<std::string_view, 10> codes = {"fr", "en", "cn", "sp", "cl", "cr", "pt", "it", "ru", "jp"};

}  // namespace

std::string_view langitem::cell(int lang) const {
    switch (lang) {
    case 0: return fr;
    case 1: return en;
    case 2: return cn;
    case 3: return sp;
    case 4: return cl;
    case 5: return cr;
    case 6: return pt;
    case 7: return it;
    case 8: return ru;
    case 9: return jp;
    default: return {};
    }
}

int language::getlanguageindex(std::string_view code) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == code) return static_cast<int>(i);
    }
    return -1;
}

const langitem* language::findrow(std::string_view s) {
    // A linear scan: the table is small and looked up only when texts are shown.
    for (const langitem& row : langitems) {
        if (row.fr == s) return &row;
    }
    return nullptr;
}

std::string language::gettranslation(const std::string& s) {
    const langitem* row = findrow(s);
    if (!row) {
        eng::Log::error(s + " can't be found in translations");
        return s;
    }
    const int lang = getlanguageindex(newlang);
    if (lang < 0) return s;
    if (lang == 0) return std::string(row->fr);
    std::string_view cell = row->cell(lang);
    // With newlang "ru" the index is 8; if that row's ru cell is empty, the English cell is
    // returned instead.
    if (cell.empty()) cell = row->en;
    return std::string(cell);
}

std::int32_t language::getlanguagenum() { return static_cast<std::int32_t>(codes.size()); }

std::optional<std::string> language::getlanguageidstr(std::int32_t num) {
    if (num < 0 || num >= getlanguagenum()) return std::nullopt;
    return std::string(codes[static_cast<std::size_t>(num)]);
}

std::string language::byebyemb(const std::string& s) { return s; }
