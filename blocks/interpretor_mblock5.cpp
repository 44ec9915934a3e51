// The mBot's program as a project of its block editor: a Scratch 3 project text whose stage holds the
// variables and whose board target holds the blocks. Every text that comes from the program is escaped as
// JSON; blocks the editor has no opcode for are left out and their neighbours joined.
#include <cmath>
#include <cstdio>
#include <set>

#include "blocks/interpretor.h"
#include "engine/core/text.h"

// Writes the block program as one JSON text: a fixed head, the variables, one entry per exportable
// block, and a fixed tail. exportmblock5 first gives each block and variable record an id, then
// walks the records once; for each block it keeps, the builder makes the inputs and fields and
// looks up the neighbours to name. Ids are indexed like the records, so an entry can refer to a
// block that is written later. An input, field or slot that can't be written ends the export with
// an empty text and the reason in why, while blocks without an opcode are only listed in
// exportskipped.
const std::string interpretor::mblock5header1 = R"~({"targets":[{"isStage":true,"name":"Stage","variables":{)~";
// The three pieces join inside open braces. This one closes the stage's variables and ends within
// the "blocks" object of the mcore target, so only comma-separated block entries may follow it.
const std::string interpretor::mblock5header2 = R"~(},"lists":{},"broadcasts":{},"blocks":{},"comments":{},"currentCostume":0,"costumes":[{"assetId":"cd21514d0531fdffb22204e0ec5ed84a","name":"backdrop1","md5ext":"cd21514d0531fdffb22204e0ec5ed84a.svg","dataFormat":"svg","rotationCenterX":240,"rotationCenterY":180}],"sounds":[{"assetId":"83a9787d4cb6f3b7632b4ddfebf74367","name":"pop","dataFormat":"wav","format":"","rate":48000,"sampleCount":1123,"md5ext":"83a9787d4cb6f3b7632b4ddfebf74367.wav"}],"volume":100,"layerOrder":0,"tempo":60,"videoTransparency":50,"videoState":"off","textToSpeechLanguage":null},{"isStage":false,"name":"Panda","variables":{},"lists":{},"broadcasts":{},"blocks":{},"comments":{},"currentCostume":0,"costumes":[{"assetId":"11111111111111111111111111111111","name":"costume1","bitmapResolution":1,"md5ext":"11111111111111111111111111111111.svg","dataFormat":"svg","rotationCenterX":60,"rotationCenterY":60},{"assetId":"22222222222222222222222222222222","name":"costume2","bitmapResolution":1,"md5ext":"22222222222222222222222222222222.svg","dataFormat":"svg","rotationCenterX":60,"rotationCenterY":60}],"sounds":[{"assetId":"83c36d806dc92327b9e7049a565c6bff","name":"meow","dataFormat":"wav","format":"","rate":48000,"sampleCount":40681,"md5ext":"83c36d806dc92327b9e7049a565c6bff.wav"}],"volume":100,"layerOrder":1,"visible":true,"x":0,"y":0,"size":100,"direction":90,"draggable":false,"rotationStyle":"all around"},{"isStage":false,"name":"mcore","variables":{},"lists":{},"broadcasts":{},"blocks":{)~";
// Starts by closing the "blocks" object that the second header leaves open. The extension listed
// here is the prefix of the board opcodes below, so the two have to change together.
const std::string interpretor::mblock5footer = R"~(},"comments":{},"currentCostume":0,"costumes":[{"assetId":"06d70cb3d65abe36615f0d51e08c3404","name":"mcore","bitmapResolution":1,"md5ext":"06d70cb3d65abe36615f0d51e08c3404.svg","dataFormat":"svg","rotationCenterX":47,"rotationCenterY":55}],"sounds":[],"volume":100,"layerOrder":2,"visible":false,"x":0,"y":0,"size":100,"direction":90,"draggable":false,"rotationStyle":"all around"}],"monitors":[],"extensions":["mcore.mcore"],"meta":{"semver":"3.0.0","vm":"0.7.0-202001062029","agent":"Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) mBlock/5.2.0 Chrome/69.0.3497.128 Electron/4.2.9 Safari/537.36"}})~";

namespace {

// Returns s with its surrounding quotes. Bytes from 0x80 up are copied unchanged, so UTF-8 names
// pass through as they are.
std::string json(const std::string& s) {
    std::string o = "\"";
    // Read as unsigned: with a signed char, bytes above 0x7F would be negative and fall into the
    // control character branch.
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            o += '\\';
            o += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", ch);
            o += b;
        } else {
            o += static_cast<char>(ch);
        }
    }
    return o + "\"";
}

// An empty text means the editor has no such block, and kept relies on that. Ids that share an
// opcode, such as 0xE000001 and 0xE000002, are told apart by fields.
const char* opcode(std::uint32_t id) {
    switch (id) {
        case blockid::start: return "mcore.mcore_when_board_launch";
        case blockid::wait: return "control_wait";
        case blockid::forever: return "control_forever";
        case blockid::ifthen: return "control_if";
        case blockid::ifelse: return "control_if_else";
        case blockid::waituntil: return "control_wait_until";
        case blockid::repeatuntil: return "control_repeat_until";
        case blockid::repeatn: return "control_repeat";
        case blockid::add: return "operator_add";
        case blockid::sub: return "operator_subtract";
        case blockid::mul: return "operator_multiply";
        case blockid::div: return "operator_divide";
        case blockid::lt: return "operator_lt";
        case blockid::eq: return "operator_equals";
        case blockid::gt: return "operator_gt";
        case blockid::and_: return "operator_and";
        case blockid::or_: return "operator_or";
        case blockid::not_: return "operator_not";
        case blockid::random: return "operator_random";
        case blockid::le: return "operator_le";
        case blockid::ge: return "operator_ge";
        case 0xE000000: return "mcore.mcore_detect_external_ultrasonic";
        case 0xE000001:
        case 0xE000002: return "mcore.mcore_event_external_linefollower";
        case 0xE000008: return "mcore.mcore_move_wheel_speed";
        case 0xE000009:
        case 0xE00000A: return "mcore.mcore_show_led";
        case blockid::setvariable: return "data_setvariableto";
        default: return "";
    }
}

// Works on references to the program and the skipped list, so both must outlive it. bid and vid
// must hold one id per block and per variable before an entry is built, since ref and value index
// them directly.
struct builder {
    const _iS& p;
    std::vector<std::string> bid, vid;
    // Bound to the exporter's exportskipped.
    std::vector<std::string>& skipped;
    // Reason for the last failure, set by slot or value before they return false.
    std::string why;

    // Accepts any index, including -1 and one past the list, and answers false for those. Variable
    // blocks are not kept either, because value writes them inside the input that reads them.
    bool kept(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < p._iSis.size() && !blockid::isvariable(p._iSis[std::size_t(i)].id) &&
               *opcode(p._iSis[std::size_t(i)].id) != 0;
    }
    // Null for an index outside the list, which lets the chain walks below end without a separate
    // range test.
    const _iSi* at(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < p._iSis.size() ? &p._iSis[std::size_t(i)] : nullptr;
    }
    // The first block of the chain from i that the project keeps, -1 when none.
    int firstkept(int i) const {
        // Guards against a chain of left-out blocks that loops back on itself: the second visit
        // fails to insert, the walk ends and the result is -1.
        std::set<int> seen;
        while (at(i) && !kept(i) && seen.insert(i).second) i = at(i)->after;
        // Tested again because the walk also ends on a missing block or a loop.
        return kept(i) ? i : -1;
    }
    // The holder of block i: what it is plugged into, else the kept block above it.
    int holder(int i) const {
        // i must name a record; there is no null test here.
        const _iSi* b = at(i);
        // A block plugged into a left-out one gets no parent, so it becomes the head of its own
        // stack instead of naming an id that has no entry.
        if (b->valueof >= 0) return kept(b->valueof) ? b->valueof : -1;
        std::set<int> seen;
        int up = b->before;
        while (at(up) && !kept(up) && seen.insert(up).second) up = at(up)->before;
        // This mirrors firstkept: in a chain A, X, B where X has no opcode, B names A as parent
        // and A names B as next.
        return kept(up) ? up : -1;
    }
    // Gives a bare JSON null for a negative index, the form parent and next need; any other index
    // must be within bid.
    std::string ref(int i) const { return i >= 0 ? "\"" + bid[std::size_t(i)] + "\"" : "null"; }

    bool slot(const _iSi& b, int k) {
        // Checks both lists, since callers go on to read the slot's text, its plugged block or
        // both.
        if (k >= 0 && static_cast<std::size_t>(k) < b.values.size() && static_cast<std::size_t>(k) < b.valuesblock.size())
            return true;
        why = "block " + b.name + " has no slot " + std::to_string(k);
        return false;
    }
    // Value input NAME from slot k; boolean inputs carry no shadow and are left out when empty.
    bool value(std::string& o, const _iSi& b, const char* name, int k, bool boolean) {
        // A false return ends the export, whereas an input left out on purpose returns true with o
        // unchanged.
        if (!slot(b, k)) return false;
        int v = b.valuesblock[std::size_t(k)];
        std::string item;
        // Variables come before the kept test, which would turn them down. They are written by
        // name and id, not as a reference to an entry.
        if (v >= 0 && at(v) && blockid::isvariable(at(v)->id)) {
            std::size_t n = at(v)->id - blockid::variable0;
            // The id's distance from variable0 is the variable's index, so a program with two
            // variables accepts 0 and 1 and stops the export at 2.
            if (n >= p._iVis.size()) {
                why = "a block reads variable " + std::to_string(n) + ", which the program does not have";
                return false;
            }
            // A variable in a boolean input yields no item, so the input is left out like an empty
            // one.
            item = boolean ? "" : "[3,[12," + json(p._iVis[n].name) + "," + json(vid[n]) + "],[5,\"1\"]]";
        } else if (kept(v)) {
            // Only the non-boolean form announces a covered shadow value.
            item = (boolean ? "[2," : "[3,") + ref(v) + "]";
        } else if (!boolean) {
            // A plain slot text such as 5 in NUM1 gives "NUM1":[1,[4,"5"]]. When a block is
            // plugged in but can't be exported, 0 stands in its place.
            item = "[1,[4," + json(v >= 0 ? std::string("0") : b.values[std::size_t(k)]) + "]]";
        }
        // Has to come before the comma, or an omitted input would leave a stray one in the object.
        if (item.empty()) return true;
        if (!o.empty()) o += ",";
        o += json(name) + ":" + item;
        return true;
    }
    void stack(std::string& o, const char* name, int first) {
        if (!o.empty()) o += ",";
        // A body may begin with left-out blocks; the input then names the first one kept. With
        // none, an empty text takes the place of the id.
        int f = firstkept(first);
        o += json(name) + ":[3," + (f >= 0 ? ref(f) : std::string("\"\"")) + "]";
    }
    bool colour(std::string& o, const _iSi& b) {
        int rgb[3];
        for (int j = 0; j < 3; ++j) {
            // The three components sit in slots 1, 3 and 5.
            if (!slot(b, 1 + 2 * j)) return false;
            auto d = eng::text::parseDouble(b.values[std::size_t(1 + 2 * j)]);
            // Text that is no finite number counts as 0. Clamping to 0..100 keeps each component
            // within two hex digits, so hex never overflows.
            double v = d && std::isfinite(*d) ? std::fmin(100.0, std::fmax(0.0, *d)) : 0.0;
            // Percent to byte, cut down and not rounded: 50 gives 127.5, then 127, written 7F.
            rgb[j] = static_cast<int>(v * 255.0 / 100.0);
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
        if (!o.empty()) o += ",";
        o += "\"COLOR\":[1,[9,\"#" + std::string(hex) + "\"]]";
        return true;
    }
    // Maps each kind of block to the editor's input names and the slot each is read from. The &&
    // chains stop at the first bad slot, so why keeps that slot's reason.
    bool inputs(std::string& o, const _iSi& b) {
        switch (b.id) {
            case blockid::wait: return value(o, b, "DURATION", 1, false);
            case blockid::forever: stack(o, "SUBSTACK", b.after2); return true;
            case blockid::ifthen:
            case blockid::repeatuntil:
                if (!value(o, b, "CONDITION", 1, true)) return false;
                // Bodies come from the after2 and after3 links and not from slots, so stack can't
                // fail.
                stack(o, "SUBSTACK", b.after2);
                return true;
            case blockid::ifelse:
                if (!value(o, b, "CONDITION", 1, true)) return false;
                stack(o, "SUBSTACK", b.after2);
                stack(o, "SUBSTACK2", b.after3);
                return true;
            case blockid::waituntil: return value(o, b, "CONDITION", 1, true);
            case blockid::repeatn:
                if (!value(o, b, "TIMES", 1, false)) return false;
                stack(o, "SUBSTACK", b.after2);
                return true;
            case blockid::add:
            case blockid::sub:
            case blockid::mul:
            case blockid::div: return value(o, b, "NUM1", 0, false) && value(o, b, "NUM2", 2, false);
            case blockid::lt:
            case blockid::eq:
            case blockid::gt:
            case blockid::le:
            case blockid::ge: return value(o, b, "OPERAND1", 0, false) && value(o, b, "OPERAND2", 2, false);
            case blockid::and_:
            case blockid::or_: return value(o, b, "OPERAND1", 0, true) && value(o, b, "OPERAND2", 2, true);
            case blockid::not_: return value(o, b, "OPERAND", 1, true);
            case blockid::random: return value(o, b, "FROM", 1, false) && value(o, b, "TO", 3, false);
            // The slots run the other way round: the left power is in slot 3 and the right one in
            // slot 1.
            case 0xE000008: return value(o, b, "POWER_LEFT", 3, false) && value(o, b, "POWER_RIGHT", 1, false);
            case 0xE000009:
            case 0xE00000A: return colour(o, b);
            case blockid::setvariable: return value(o, b, "VALUE", 3, false);
            default: return true;
        }
    }
    // Sets the choices that aren't inputs. For the board blocks these are constants, so a block's
    // own slots have no influence on port or LED position.
    bool fields(std::string& o, const _iSi& b) {
        switch (b.id) {
            case 0xE000000: o = "\"PORT\":[\"3\",null]"; return true;
            case 0xE000001: o = "\"PORT\":[\"2\",null],\"LINEFOLLOW_STATE\":[\"1\",null],\"BLACK_WHITE\":[\"1\",null]"; return true;
            case 0xE000002: o = "\"PORT\":[\"2\",null],\"LINEFOLLOW_STATE\":[\"2\",null],\"BLACK_WHITE\":[\"1\",null]"; return true;
            case 0xE000009: o = "\"LED_POSTION\":[\"1\",null]"; return true;
            case 0xE00000A: o = "\"LED_POSTION\":[\"2\",null]"; return true;
            case blockid::setvariable: {
                if (!slot(b, 1)) return false;
                const std::string& name = b.values[1];
                // Names match without regard to case and the first match wins. The list's own
                // spelling is written, so it agrees with the stage's declaration.
                for (std::size_t n = 0; n < p._iVis.size(); ++n)
                    if (eng::text::toLower(p._iVis[n].name) == eng::text::toLower(name)) {
                        o = "\"VARIABLE\":[" + json(p._iVis[n].name) + "," + json(vid[n]) + "]";
                        break;
                    }
                return true;
            }
            default: return true;
        }
    }
};

}  // namespace

std::string interpretor::exportmblock5(std::string& why) {
    why.clear();
    exportskipped.clear();
    // Shared by blocks and variables, so no id occurs twice in the project.
    std::set<std::string> used;
    auto fresh = [&] {
        std::string s;
        do s = randomstring();
        while (!used.insert(s).second);
        return s;
    };
    builder g{myiS, {}, {}, exportskipped, {}};
    // Left-out blocks get an id too, which keeps bid[i] in step with record i.
    for (std::size_t i = 0; i < myiS._iSis.size(); ++i) g.bid.push_back(fresh());
    for (std::size_t j = 0; j < myiS._iVis.size(); ++j) g.vid.push_back(fresh());
    std::string vars;
    // The key is the variable's id and each variable starts at 0; the program's current value is
    // not exported.
    for (std::size_t j = 0; j < myiS._iVis.size(); ++j)
        vars += (j ? "," : "") + json(g.vid[j]) + ":[" + json(myiS._iVis[j].name) + ",0]";
    std::string out = mblock5header1 + vars + mblock5header2;
    bool firstentry = true;
    for (std::size_t i = 0; i < myiS._iSis.size(); ++i) {
        const _iSi& b = myiS._iSis[i];
        // Not reported as skipped, because value has a form for them.
        if (blockid::isvariable(b.id)) continue;
        if (!g.kept(int(i))) {
            char id[16];
            std::snprintf(id, sizeof id, "%x", b.id);
            // An unnamed block with id 0xE000003 at index 4 is listed as "block e000003 (4)".
            exportskipped.push_back((b.name.empty() ? std::string("block ") + id : b.name) + " (" + std::to_string(i) + ")");
            continue;
        }
        std::string in, fi;
        if (!g.inputs(in, b) || !g.fields(fi, b)) {
            why = g.why;
            // Entries already gathered are dropped: the caller gets a whole project or an empty
            // text.
            return {};
        }
        int parent = g.holder(int(i));
        int next = g.firstkept(b.after);
        // i can't decide the comma, since the first records may have been passed over.
        out += firstentry ? "\n" : ",\n";
        firstentry = false;
        out += json(g.bid[i]) + ":{\"opcode\":" + json(opcode(b.id)) + ",\"parent\":" + g.ref(parent) +
               ",\"next\":" + g.ref(next) + ",\"inputs\":{" + in + "},\"fields\":{" + fi +
               "},\"shadow\":false,\"topLevel\":";
        // A block that hangs from nothing heads a stack of its own: the editor needs its place.
        if (parent < 0) out += "true,\"x\":" + std::to_string(b.x) + ",\"y\":" + std::to_string(b.y);
        else out += "false";
        out += "}";
    }
    return out + mblock5footer;
}
