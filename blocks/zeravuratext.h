#pragma once
// ZERAVURA program text: a block program as a little-endian byte image with the magic "ZERAVURA" (UTF-16),
// held as text with every byte written as two lower-case hexadecimal digits. Scene and program files embed
// it, ".ics" files exchange it and the editor copies selections of blocks through it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blocks/zeravura.h"

namespace eng {
class Object;
}

class zeravuratext {
public:
    static constexpr std::uint32_t FILEVERSION = 103;
    // Reader codes. -3 is the format's own "not a ZERAVURA image"; the others reject a damaged image
    // before anything is added to the program.
    static constexpr std::int32_t ERR_MAGIC = -3;
    static constexpr std::int32_t ERR_HEX = -10;        // a character that is no hexadecimal digit
    static constexpr std::int32_t ERR_TRUNCATED = -11;  // the image ends inside a field
    static constexpr std::int32_t ERR_COUNT = -12;      // a count larger than the bytes that remain
    static constexpr std::int32_t ERR_INDEX = -13;      // a block index outside the image
    static constexpr std::int32_t ERR_VERSION = -14;    // a version newer than this reader

    // Frame countdown of the post-load repair of block names and option placeholders; a load that needs
    // it sets it to 10 and the main scene counts it down.
    static inline std::int32_t postloadprocessrequired = 0;
    // Raised by every load (the editor regenerates its text view when it changes).
    static inline std::int32_t changed = 0;

    // Writes the program (all variables and blocks), or with saveonlythis only those blocks in that
    // order and no variables; indexes outside the subset become -1 and are logged. Returns 0.
    static std::int32_t iS_save(const _iS& iS, std::string& sout,
                                const std::optional<std::vector<std::int32_t>>& saveonlythis = std::nullopt);
    // Appends the variables and blocks of sin to iS; merge is added to every stored block index. When o is
    // given its palette is built first so ids find their names and options. 0 or a negative code; on error
    // the program is left as it was.
    static std::int32_t iS_load(eng::Object* o, _iS& iS, const std::string& sin, std::int32_t merge);

    // The post-load repair of one device's program, for the main scene's countdown: blocks with an empty
    // name or an id of 0x20000000 or more take the name and looks of the palette block with that id
    // (palette built for o), and "#$#posoption=" placeholders become that option. Returns the number of
    // blocks still unknown; those are kept as they are (a device whose parts failed to arrive keeps its
    // program) so a later attempt can resolve them.
    static std::int32_t repairprogram(_iS& iS, eng::Object* o);

    // Position of text among the ";" options (ordinal), -1 when none or when text is empty.
    static std::int32_t optionposition(std::string_view options, std::string_view text);
    // The same, for options that lie in owner's text: a list asked about again is found by where it lies.
    static std::int32_t optionposition(std::string_view options, std::string_view text,
                                       const std::shared_ptr<const std::string>& owner);
    // The options of each part of a block label, one per part as zeravura::parseblockname cuts them (empty
    // for a part without): views into name.
    static std::vector<std::string_view> partoptions(std::string_view name);
    // partoptions of a label, with the label's text they point into; kept for the last few labels, found
    // by the text they share (every program's blocks share their palette block's label).
    struct labelparts {
        std::shared_ptr<const std::string> owner;
        std::vector<std::string_view> options;
    };
    static std::shared_ptr<const labelparts> partsof(const blocklabel& name);
    // The items of a ";" list as eng::text::split cuts them (empty ones included), and where each first
    // appears. Kept for the last few lists asked about, found by the list's whole text: a device list names
    // every device, and each value of each program looked through it.
    struct optionindex {
        std::string options;
        std::vector<std::string_view> items;
        std::unordered_map<std::string_view, std::int32_t> first;
        std::shared_ptr<const std::string> owner;  // the text the list was read from, when known
        const char* at = nullptr;                  // where in it
    };
    static std::shared_ptr<const optionindex> indexof(std::string_view options,
                                                      const std::shared_ptr<const std::string>& owner = nullptr);
    static const char* const POSOPTION;  // "#$#posoption=": an option waiting for the post-load repair
};
