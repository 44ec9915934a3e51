// Python for the simulator's device modules rewritten in a robot's own dialect, and a micro:bit script
// packed as Intel HEX records behind the MicroPython firmware.
//
// The dialect rewrite replaces whole names only, in code (never inside strings or comments), in one pass
// over the text: a replacement is never searched again, so a rule cannot feed another.
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "blocks/interpretor.h"

namespace {

using rule = std::pair<std::string, std::string>;

// Rules are tried in the order they are pushed and the first match wins, so a longer source must
// come before a shorter one that begins it. A source or replacement ending in an open parenthesis
// leaves the call's arguments to be scanned afterwards.
std::vector<rule> rules(interpretor::target t, const std::string& devicename) {
    std::vector<rule> r;
    if (t == interpretor::target::vized) r.push_back({"import makercoder", ""});
    if (devicename == "ev3") {
        // These go before the bare motor rules: ev3.motorA.position() has to become mA.position,
        // an attribute without parentheses, while the bare rule alone would give mA.position().
        for (char m : std::string("ABCD"))
            r.push_back({std::string("ev3.motor") + m + ".position()", std::string("m") + m + ".position"});
        for (char m : std::string("ABCD")) r.push_back({std::string("ev3.motor") + m, std::string("m") + m});
        for (const char* s : {"ts", "ir", "us"})
            for (char n : std::string("1234"))
                r.push_back({std::string("ev3.") + s + n + ".value()", std::string(s) + n + ".value()"});
        // The source stops at the parenthesis because this call takes an argument, which stays in
        // place behind the replacement.
        for (char n : std::string("1234"))
            r.push_back({std::string("ev3.cl") + n + ".value(", std::string("cl") + n + ".value("});
        r.push_back({"ev3.leds", "leds"});
        // An empty replacement drops the import but keeps its newline, so the program's line count
        // does not change.
        r.push_back({"import ev3", ""});
        r.push_back({"true", "True"});
        r.push_back({"false", "False"});
    } else if (devicename == "Pibex" || devicename == "Maqueen") {
        bool pb = devicename == "Pibex";
        std::string m = pb ? "pibex." : "maqueen.";
        r.push_back({"true", "True"});
        r.push_back({"false", "False"});
        r.push_back({pb ? "import pibex" : "import maqueen", ""});
        // The wheel turns into a leading argument: pibex.leftwheel.setpower(50) comes out as
        // setspeed(0,50).
        r.push_back({m + "leftwheel.setpower(", "setspeed(0,"});
        r.push_back({m + "rightwheel.setpower(", "setspeed(1,"});
        r.push_back({m + "distancesensor(", "getussensor01("});
        r.push_back({m + (pb ? "left" : "sleft") + ".islinedetected(", "leftlinesensor("});
        r.push_back({m + (pb ? "right" : "sright") + ".islinedetected(", "rightlinesensor("});
        r.push_back({m + "show(", "display.show("});
        r.push_back({m + "clear(", "display.clear("});
        r.push_back({m + "scroll(", "display.scroll("});
        if (!pb) {
            r.push_back({m + "rightled.turnlight(", "setfrontled(1,"});
            r.push_back({m + "leftled.turnlight(", "setfrontled(0,"});
            for (char k : std::string("0123"))
                r.push_back({m + "bottomled" + k + ".setcolor(", std::string("setrgbled(") + k + ","});
        }
    }
    return r;
}

bool namechar(char ch) {
    // Bytes from 0x80 up count as name characters so that a UTF-8 letter never splits a name. The
    // cast is needed because isalnum is undefined for a negative char.
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || static_cast<unsigned char>(ch) >= 0x80;
}

// End of the string literal opening at i (quote at i, prefix letters already passed).
std::size_t stringend(const std::string& s, std::size_t i) {
    char q = s[i];
    // An empty string such as "" followed by other text is not triple; the loop then meets the
    // second quote at once and returns i + 2.
    bool triple = s.compare(i, 3, std::string(3, q)) == 0;
    std::size_t k = i + (triple ? 3 : 1);
    while (k < s.size()) {
        // Skipping two bytes keeps an escaped quote or newline from closing the string. It may
        // carry k past the end, which ends the loop and yields s.size().
        if (s[k] == '\\') {
            k += 2;
            continue;
        }
        if (triple) {
            if (s.compare(k, 3, std::string(3, q)) == 0) return k + 3;
        } else if (s[k] == q || s[k] == '\n') {
            return k + 1;
        }
        ++k;
    }
    return s.size();
}

}  // namespace

// Copies comments and strings through, then tries the table at the start of each name and copies
// the name whole when no rule fits. The result is prefixed with vnttopy, so the template must be
// loaded beforehand; line numbers in leftover count from the start of text, without that prefix.
std::string interpretor::pythontopython(const std::string& text, target t, const std::string& devicename,
                                        std::vector<std::string>* leftover) {
    const std::vector<rule> table = rules(t, devicename);
    static const std::array<const char*, 6> modules = {"ev3", "pibex", "maqueen", "makercoder", "mbot", "microbit_sim"};
    std::string out;
    int lineno = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        if (ch == '#') {
            std::size_t e = text.find('\n', i);
            if (e == std::string::npos) e = text.size();
            out.append(text, i, e - i);
            // The newline itself is left for the next turn, which counts it.
            i = e;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            std::size_t e = stringend(text, i);
            // Triple-quoted strings can span lines, and their newlines never reach the count
            // below.
            for (std::size_t k = i; k < e; ++k) lineno += text[k] == '\n';
            out.append(text, i, e - i);
            i = e;
            continue;
        }
        if (ch == '\n') ++lineno;
        bool start = namechar(ch) && (i == 0 || !namechar(text[i - 1]));
        if (start) {
            bool done = false;
            for (const auto& [from, to] : table) {
                if (text.compare(i, from.size(), from) != 0) continue;
                std::size_t e = i + from.size();
                // A source ending in a name character must end where the name does: true matches
                // in "true)" but not in "trueish". Sources ending in a parenthesis need no such
                // check.
                if (namechar(from.back()) && e < text.size() && namechar(text[e])) continue;
                out += to;
                i = e;
                done = true;
                break;
            }
            if (done) continue;
            std::size_t e = i;
            while (e < text.size() && namechar(text[e])) ++e;
            std::string name = text.substr(i, e - i);
            // A module name that got here matched no rule, so it would reach the robot unchanged.
            // After a dot it is just an attribute, as in self.ev3, and is not reported.
            if (leftover && (i == 0 || text[i - 1] != '.'))
                for (const char* m : modules)
                    if (name == m) leftover->push_back("line " + std::to_string(lineno) + ": " + name);
            out += name;
            i = e;
            continue;
        }
        out += ch;
        ++i;
    }
    return vnttopy + out;
}

std::string interpretor::hexlify(const std::string& bytes) {
    static const char* hx = "0123456789ABCDEF";
    std::string o;
    o.reserve(bytes.size() * 2);
    // The unsigned type keeps b >> 4 within 0 to 15; a negative char would index outside the
    // table.
    for (unsigned char b : bytes) {
        o += hx[b >> 4];
        o += hx[b & 15];
    }
    return o;
}

std::string interpretor::scripttohex(const std::string& script) {
    // The script's UTF-8 bytes, as MicroPython reads them; its length field counts bytes.
    std::size_t len = script.size();
    // Four header bytes plus the script, rounded up so that at least one zero byte follows it: 11
    // bytes give 16, 12 give 32. The longest script that fits is 8187 bytes, which gives exactly
    // 8192.
    std::size_t n = (len + 4) / 16 * 16 + 16;
    if (n > 8192) return codetoolong;
    std::string buf(n, '\0');
    buf[0] = 'M';
    buf[1] = 'P';
    buf[2] = static_cast<char>(len & 0xFF);
    buf[3] = static_cast<char>((len >> 8) & 0xFF);
    buf.replace(4, len, script);
    std::string out;
    for (std::size_t k = 0; k < n / 16; ++k) {
        // Only the low half of the address goes in a record, running from 0xE000 to at most
        // 0xFFF0, so it never wraps. The upper half, 0x0003, comes from the segment record that
        // firmwareparts checks for.
        std::uint32_t addr = (0x3E000u + 16u * static_cast<std::uint32_t>(k)) & 0xFFFFu;
        std::string rec;
        rec += static_cast<char>(0x10);
        rec += static_cast<char>(addr >> 8);
        rec += static_cast<char>(addr & 0xFF);
        rec += '\0';
        rec.append(buf, k * 16, 16);
        unsigned sum = 0;
        for (unsigned char b : rec) sum += b;
        // The checksum brings the record's byte sum to 0 modulo 256. For an empty script the first
        // record sums to 0x18D, so it is 0x73; the outer mask turns 256 into 0.
        rec += static_cast<char>((256 - (sum & 0xFF)) & 0xFF);
        out += ":" + hexlify(rec) + "\n";
    }
    return out;
}

bool interpretor::firmwareparts(const std::string& fw, std::string& head, std::string& tail, std::string& why) {
    // The image ends with the records that follow the extended address 0x1000 (settings and the start
    // address); the script records go just before them, inside the segment the image leaves open.
    static const std::string mark = ":020000041000EA";
    std::size_t at = fw.rfind(mark);
    // The mark must begin a line, which also means head ends in a newline and the script records
    // can be appended directly.
    if (at == std::string::npos || (at > 0 && fw[at - 1] != '\n')) {
        why = "the firmware image has no tail at address 0x1000";
        return false;
    }
    // Both outputs are filled before the remaining checks, so they mean nothing when the result is
    // false.
    head = fw.substr(0, at);
    tail = fw.substr(at);
    if (tail.find(":00000001FF") == std::string::npos) {
        why = "the firmware image has no end record";
        return false;
    }
    // The last segment record in head is the one in force where the script records are inserted,
    // so earlier ones do not matter.
    std::size_t seg = head.rfind(":02000004");
    if (seg == std::string::npos || head.compare(seg, 15, ":020000040003F7") != 0) {
        why = "the firmware image does not end in segment 0x0003";
        return false;
    }
    return true;
}
