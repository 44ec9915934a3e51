// Block program to Python and to Arduino C. Scripts run side by side in the VM, one block per cycle each;
// the generated program keeps that by making every script a state machine: `_s` holds the index of the
// script's current block (10000 once it ended), one endless loop visits every script, and each block is a
// clause that runs when its script stands on it and moves the state on. Waits and loops keep the state on
// their block until they are done.
//
// Where a block or value has no translation the text stays valid: a missing value is 0, a missing
// condition False, and a block is passed over (named in exportskipped) as the VM passes over a block no
// device handles.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cctype>
#include <set>

#include "blocks/interpretor.h"
#include "engine/core/text.h"

namespace {

using tg = interpretor::target;

// Writes one program text for one target. Clauses are appended to body first, and run() then puts
// the prelude, helpers and declarations before it, because usesdiv and colourraw are known only
// after every clause is written. Generated names are told apart by prefix: _N is the state of the
// script whose starter is block N, _tN a wait's end time, _cN a repeat's counter and __N variable
// N. The program p is only read.
struct generator {
    _iS& p;
    tg target;
    int mode;  // Python: 1 MicroPython ticks (ms), 2 ev3dev clock (s)
    bool c;    // C output
    std::vector<std::string>& skipped;
    std::string body;
    bool usesdiv = false;
    std::set<std::string> colourraw;  // EV3 colour sensors read in RGB-RAW mode
    std::set<int> done;               // blocks written (a damaged program may link a block twice)

    static bool samename(const std::string& a, const std::string& b) {
        // The sizes are compared first because std::equal takes no end for b and would read past a
        // shorter one.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    const _iSi* block(int i) const {
        // Links use -1 for "none"; that and any index outside the program give nullptr, so callers
        // test the pointer and need no range check of their own.
        return i >= 0 && static_cast<std::size_t>(i) < p._iSis.size() ? &p._iSis[static_cast<std::size_t>(i)]
                                                                       : nullptr;
    }
    static std::string raw(const _iSi& b, int k) {
        return k >= 0 && static_cast<std::size_t>(k) < b.values.size() ? b.values[static_cast<std::size_t>(k)]
                                                                        : std::string();
    }
    static int plugged(const _iSi& b, int k) {
        return k >= 0 && static_cast<std::size_t>(k) < b.valuesblock.size()
                   ? b.valuesblock[static_cast<std::size_t>(k)]
                   : -1;
    }
    // Position of slot k's text among its drop-down choices, ignoring case: the warm-up's figure when it
    // ran, else read from the label (exports never warm the program up).
    static int option(const _iSi& b, int k) {
        if (k < 0) return -1;
        // A negative stored figure counts as unknown and falls through to the label. With the
        // choices "left;right" and the slot text "Right", the search below gives 1.
        if (static_cast<std::size_t>(k) < b.pccvalues.size() && b.pccvalues[static_cast<std::size_t>(k)] >= 0)
            return b.pccvalues[static_cast<std::size_t>(k)];
        std::vector<_iSu> parts = zeravura::parseblockname(b.name);
        if (static_cast<std::size_t>(k) >= parts.size() || parts[static_cast<std::size_t>(k)].options.empty())
            return -1;
        std::vector<std::string> opts = interpretor::parse(parts[static_cast<std::size_t>(k)].options, ';');
        for (std::size_t j = 0; j < opts.size(); ++j)
            if (samename(opts[j], raw(b, k))) return static_cast<int>(j);
        return -1;
    }
    static std::string number(double v) {
        std::string s = eng::text::general(v);
        // Neither Python nor C reads NaN or Infinity as a literal, so both become 0. The search
        // leaves out the first letter to match "Infinity" and "infinity", with or without a sign.
        return s == "NaN" || s.find("nfinity") != std::string::npos ? "0" : s;
    }
    static std::string pystring(const std::string& s) {
        std::string o = "\"";
        // Quotes, backslashes and control bytes are escaped so the literal stays on one line: byte
        // 0x1b becomes \x1b from its high digit 1 and low digit b. Bytes from 0x80 up pass
        // unchanged, which keeps UTF-8 characters whole.
        for (unsigned char ch : s) {
            if (ch == '\\' || ch == '"') {
                o += '\\';
                o += static_cast<char>(ch);
            } else if (ch == '\n') {
                o += "\\n";
            } else if (ch == '\r') {
                o += "\\r";
            } else if (ch == '\t') {
                o += "\\t";
            } else if (ch < 0x20 || ch == 0x7f) {
                static const char* hx = "0123456789abcdef";
                o += "\\x";
                o += hx[ch >> 4];
                o += hx[ch & 15];
            } else {
                o += static_cast<char>(ch);
            }
        }
        return o + "\"";
    }
    static bool lower(const std::string& a, const char* b) {
        // Compares a with b after lowering only a, so b has to be given in lower case.
        std::string x = a;
        for (auto& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return x == b;
    }
    // A port text of the EV3: one of the letters or digits allowed, upper case; empty when it is not.
    static std::string port(const std::string& t, const char* allowed) {
        if (t.size() != 1) return {};
        char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        return std::string(allowed).find(ch) == std::string::npos ? std::string() : std::string(1, ch);
    }
    int variable(const std::string& name) const {
        // The first variable with that name, ignoring case, wins; its position is the N of the
        // generated name __N.
        for (std::size_t i = 0; i < p._iVis.size(); ++i)
            if (samename(p._iVis[i].name, name)) return static_cast<int>(i);
        return -1;
    }

    // Slot k of block b as a whole number, in Python: a literal is truncated here, so the text runs on
    // Pythons without int() too; a plugged value goes through int().
    std::string whole(const _iSi& b, int k, int depth) {
        if (plugged(b, k) < 0) {
            std::string t = raw(b, k);
            // Truncation goes toward zero, as Python's int() does: 3.7 gives 3 and -2.7 gives -2.
            // Text that is no number gives 0.
            return interpretor::readsasnumber(t) ? number(std::trunc(interpretor::todouble(t))) : "0";
        }
        return "int(" + value(b, k, false, depth) + ")";
    }

    // Value of slot k of block b; textok: a text literal stays text (Python only).
    std::string value(const _iSi& b, int k, bool textok, int depth) {
        // An unplugged slot gives its literal and a plugged one the expression of its block, built
        // by recursion. depth counts the nesting, and past maxdepth the expression ends in 0.
        // Operands are requested with textok false, so a text inside arithmetic becomes 0.
        int v = plugged(b, k);
        if (v < 0) {
            std::string t = raw(b, k);
            if (interpretor::readsasnumber(t)) return number(interpretor::todouble(t));
            if (textok && !c && !t.empty()) return pystring(t);
            return "0";
        }
        const _iSi* vb = block(v);
        if (!vb || depth > interpretor::maxdepth) return "0";
        std::uint32_t id = vb->id;
        if (blockid::isvariable(id)) {
            std::uint32_t n = id - blockid::variable0;
            // Named by position, matching the declarations written by run(); an index past the
            // variable list has no declaration, hence the 0.
            return n < p._iVis.size() ? "__" + std::to_string(n) : "0";
        }
        // Relies on add, subtract, multiply and divide having consecutive ids, in the order of ops
        // below. The brackets round each result preserve the plugged structure: a sum plugged into
        // a product gives ((1+2)*3), not 1+2*3.
        if (id >= blockid::add && id <= blockid::div) {
            std::string a = value(*vb, 0, false, depth + 1), d = value(*vb, 2, false, depth + 1);
            if (id == blockid::div) {
                usesdiv = true;
                return "_dv(" + a + "," + d + ")";
            }
            static const char* ops = "+-*";
            return "(" + a + ops[id - blockid::add] + d + ")";
        }
        if (id == blockid::random) {
            std::string a = value(*vb, 1, false, depth + 1), d = value(*vb, 3, false, depth + 1);
            // Arduino's random() excludes its upper bound and randint() includes it, so only C
            // adds 1: a draw from 1 to 6 becomes random(1,(6)+1). randint() needs whole numbers,
            // which is why the Python form goes through whole().
            return c ? "random(" + a + ",(" + d + ")+1)"
                     : "random.randint(" + whole(*vb, 1, depth + 1) + "," + whole(*vb, 3, depth + 1) + ")";
        }
        // The target has to be tested before the id, because ids are reused between targets:
        // 0xE000002 is a motor position here for the EV3 and a line follower test for the mBot in
        // condition(). An id that matches but has an unusable port or choice falls through to
        // skip() and reads as 0.
        if (c) {
            if (target == tg::mbot && id == 0xE000000) return "ultrasonic_3.distanceCm()";
            if (target == tg::arduino && id == 0x20000007 && option(*vb, 1) >= 0)
                return "analogRead(A" + std::to_string(option(*vb, 1)) + ")";
        } else if (target == tg::vized) {
            if (id == 0x2000000B) return "robo.distance_sensor(" + value(*vb, 1, false, depth + 1) + ")";
            // The index inside the brackets goes through whole(), since Python refuses a float as
            // a list index.
            if (id == 0x2000000A)
                return "robo.line_sensor(" + value(*vb, 3, false, depth + 1) + ")[" + whole(*vb, 1, depth + 1) + "]";
            if (id == 0x20000009) return "robo.read_encoder_count(" + value(*vb, 1, false, depth + 1) + ")";
        } else if (target == tg::microbit) {
            if (id == 0x20000002) return "getussensor()";
        } else if (target == tg::ev3) {
            if (id == 0xE000002) {
                std::string m = port(raw(*vb, 1), "ABCD");
                // Names such as mA, ir1 or cl3 are not declared by the generator, so the prelude
                // has to define them. port() raises the letter, so "b" gives mB.position.
                if (!m.empty()) return "m" + m + ".position";
            }
            if (id == 0xE000004 || id == 0xE000005) {
                std::string s = port(raw(*vb, 1), "1234");
                if (!s.empty()) return (id == 0xE000004 ? "ir" : "us") + s + ".value()";
            }
            if (id == 0xE000006) {
                std::string s = port(raw(*vb, 3), "1234");
                int o = option(*vb, 1);
                if (!s.empty()) {
                    // Choices 1 to 3 read one channel each, so choice 2 gives value(1). The port
                    // is noted in colourraw because run() must then switch that sensor's mode; any
                    // other choice reads value() with no index.
                    if (o >= 1 && o <= 3) {
                        colourraw.insert(s);
                        return "cl" + s + ".value(" + std::to_string(o - 1) + ")";
                    }
                    return "cl" + s + ".value()";
                }
            }
        }
        skip(v);
        return "0";
    }

    std::string condition(const _iSi& b, int k, int depth) {
        const char* no = c ? "0" : "False";
        // Only a plugged block can be a condition: for an empty slot v is -1, block() gives
        // nullptr and the result is false, whatever text the slot holds.
        int v = plugged(b, k);
        const _iSi* vb = block(v);
        if (!vb || depth > interpretor::maxdepth) return no;
        std::uint32_t id = vb->id;
        auto cmp = [&](const char* op) {
            return "(" + value(*vb, 0, false, depth + 1) + op + value(*vb, 2, false, depth + 1) + ")";
        };
        switch (id) {
            case blockid::lt: return cmp("<");
            case blockid::eq: return cmp("==");
            case blockid::gt: return cmp(">");
            case blockid::le: return cmp("<=");
            case blockid::ge: return cmp(">=");
            case blockid::and_:
                return "(" + condition(*vb, 0, depth + 1) + (c ? " && " : " and ") + condition(*vb, 2, depth + 1) +
                       ")";
            case blockid::or_:
                return "(" + condition(*vb, 0, depth + 1) + (c ? " || " : " or ") + condition(*vb, 2, depth + 1) +
                       ")";
            case blockid::not_: return (c ? "(!" : "(not ") + condition(*vb, 1, depth + 1) + ")";
            default: break;
        }
        if (c) {
            // The two tests read one bit each of the same reading, 1 and 2. The outer brackets are
            // needed because & binds more loosely than == in C.
            if (target == tg::mbot && id == 0xE000001) return "(linefollower_2.readSensors()&1)";
            if (target == tg::mbot && id == 0xE000002) return "(linefollower_2.readSensors()&2)";
            if (target == tg::arduino && id == 0x20000003) return "1";
            if (target == tg::arduino && id == 0x20000004) return "0";
            if (target == tg::arduino && id == 0x20000005 && option(*vb, 1) >= 0)
                return "digitalRead(" + std::to_string(option(*vb, 1)) + ")";
        } else if (target == tg::microbit) {
            if (id == 0x20000003) return "leftlinesensor()";
            if (id == 0x20000004) return "rightlinesensor()";
        } else if (target == tg::ev3 && id == 0xE000007) {
            std::string s = port(raw(*vb, 1), "1234");
            if (!s.empty()) return "(ts" + s + ".value()!=0)";
        }
        skip(v);
        return no;
    }

    void skip(int i) {
        const _iSi* b = block(i);
        std::string label = b ? b->name : std::string("?");
        if (b && label.empty()) {  // a block no palette named: its id tells what it was
            // Eight hex digits and the terminator are the most a 32-bit id needs, so 16 characters
            // are enough.
            char id[16];
            std::snprintf(id, sizeof id, "%x", b->id);
            label = std::string("block ") + id;
        }
        std::string line = label + " (" + std::to_string(i) + ")";
        // A block can be met more than once, for example when value() asks for the same operand
        // twice, so each line is entered a single time. The index in the line keeps two blocks
        // with the same label apart.
        if (std::find(skipped.begin(), skipped.end(), line) == skipped.end()) skipped.push_back(line);
    }

    static std::string tabs(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), '\t'); }
    void line(int ind, const std::string& s) { body += tabs(ind) + s + "\n"; }
    void jump(int ind, int script, int to) {
        // Every state change goes through here. For script 0, going to block 3 writes _0=3, and a
        // negative target writes _0=10000, an index that ends the script.
        line(ind, "_" + std::to_string(script) + "=" + std::to_string(to < 0 ? 10000 : to) + (c ? ";" : ""));
    }
    // Python if / C if with braces around the lines of f, at ind.
    template <class F>
    void when(int ind, const std::string& cond, F f) {
        // f gets the deeper indent and has to write at least one line: in Python an "if" with
        // nothing under it is a syntax error. The jump in nearly every clause sees to that.
        if (c) {
            line(ind, "if (" + cond + ")");
            line(ind, "{");
            f(ind + 1);
            line(ind, "}");
        } else {
            line(ind, "if " + cond + ":");
            f(ind + 1);
        }
    }
    template <class F, class G>
    void whenelse(int ind, const std::string& cond, F f, G g) {
        when(ind, cond, f);
        if (c) {
            line(ind, "else");
            line(ind, "{");
            g(ind + 1);
            line(ind, "}");
        } else {
            line(ind, "else:");
            g(ind + 1);
        }
    }

    // The device lines of block b; false when the target has none for it.
    bool devicelines(const _iSi& b, int ind) {
        std::uint32_t id = b.id;
        auto v = [&](int k) { return value(b, k, false, 0); };
        if (!c && target == tg::vized) {
            static const char* calls[] = {"robo.move_forward(",  "robo.move_backward(", "robo.move_right(",
                                          "robo.move_left(",     "robo.rotate_right(",  "robo.rotate_left(",
                                          "robo.clear_encoder_count("};
            // The table follows the ids from 0x20000001 on, so its order is part of the mapping:
            // 0x20000003 takes entry 2, robo.move_right(. line() returns nothing, and the comma
            // operator lets one statement write the line and return true.
            if (id >= 0x20000001 && id <= 0x20000007) return line(ind, calls[id - 0x20000001] + v(1) + ")"), true;
            if (id == 0x2000000E) return line(ind, "robo.set_motor_speed(" + v(1) + "," + v(3) + "," + v(5) + ")"), true;
            if (id == 0x2000000F)
                return line(ind, "robo.set_motor_angle(" + v(1) + "," + (lower(raw(b, 3), "left") ? "0" : "1") + ")"),
                       true;
            if (id == 0x20000010) return line(ind, "robo.motor_stop(" + v(1) + ")"), true;
            if (id == 0x20000008)
                return line(ind, "robo.rgb_ledshow(" + v(1) + "," + v(2) + "," + v(3) + "," + v(4) + ")"), true;
            return false;
        }
        if (!c && target == tg::microbit) {
            std::string t1 = raw(b, 1);
            switch (id) {
                case 0x20000001:
                    line(ind, "setspeed(0," + v(1) + ")");
                    line(ind, "setspeed(1," + v(3) + ")");
                    return true;
                case 0x20000005: {
                    std::string img;
                    for (unsigned char ch : t1)
                        if (std::isalnum(ch) || ch == '_') img += static_cast<char>(std::toupper(ch));
                    // The text is used as an identifier after "Image.", so it may not start with a
                    // digit, and one dropped character shows as a length difference. "Heart" gives
                    // Image.HEART; "my face" loses its space, 6 characters against 7, and the
                    // block is passed over.
                    if (img.empty() || std::isdigit(static_cast<unsigned char>(img[0])) || img.size() != t1.size())
                        return false;
                    line(ind, "display.show(Image." + img + ")");
                    return true;
                }
                case 0x20000006: line(ind, "display.show(" + pystring(t1) + ")"); return true;
                case 0x20000007: line(ind, "display.scroll(" + pystring(t1) + ")"); return true;
                case 0x20000008: line(ind, "display.clear()"); return true;
                case 0x20000009: {
                    std::string rgb = "," + v(3) + "," + v(5) + "," + v(7) + ")";
                    // "all" or "tout" writes four lines, for LEDs 0 to 3, and a single digit
                    // writes one. Any other text writes none but still returns true, so the script
                    // moves on and the block is not listed as skipped.
                    if (lower(t1, "all") || lower(t1, "tout")) {
                        for (int k = 0; k < 4; ++k) line(ind, "setrgbled(" + std::to_string(k) + rgb);
                    } else if (t1 == "0" || t1 == "1" || t1 == "2" || t1 == "3") {
                        line(ind, "setrgbled(" + t1 + rgb);
                    }
                    return true;
                }
                case 0x2000000A:
                case 0x2000000B: {
                    const char* on = id == 0x2000000A ? "True)" : "False)";
                    // Labels may be French or English, so both words are accepted for each side;
                    // "all" or "tout" writes both lines.
                    bool both = lower(t1, "tout") || lower(t1, "all");
                    if (both || lower(t1, "gauche") || lower(t1, "left")) line(ind, std::string("setfrontled(0,") + on);
                    if (both || lower(t1, "droite") || lower(t1, "right")) line(ind, std::string("setfrontled(1,") + on);
                    return true;
                }
                default: return false;
            }
        }
        if (!c && target == tg::ev3) {
            std::string m = port(raw(b, 1), "ABCD");
            if (id == 0xE000000 && !m.empty()) return line(ind, "m" + m + ".run_forever(speed_sp=" + v(3) + ")"), true;
            if (id == 0xE000001 && !m.empty())
                return line(ind, "m" + m + ".run_to_rel_pos(speed_sp=" + v(3) + ",position_sp=" + v(5) + ")"), true;
            if (id == 0xE000003) {
                static const char* colours[] = {"'RED'", "'GREEN'", "'YELLOW'", "'ORANGE'", "'AMBER'", "'BLACK'"};
                int side = option(b, 1), col = option(b, 3);
                // Both numbers are positions in the drop-downs, and colours has six entries, so
                // anything outside 0 to 5 is refused before the table is read. Position 3 gives
                // 'ORANGE'.
                if (side < 0 || side > 1 || col < 0 || col > 5) return false;
                line(ind, std::string("leds.set_color(") + (side == 0 ? "'RIGHT'" : "'LEFT'") + "," + colours[col] + ")");
                return true;
            }
            return false;
        }
        if (c && target == tg::mbot) {
            if (id == 0xE000008) {
                // Dividing by 100.0 keeps the fraction that whole-number division would lose: 50
                // gives 127.5, where 50/100 in integers is 0. The second motor gets the negated
                // value.
                line(ind, "motor_10.run((" + v(1) + ")/100.0*255);");
                line(ind, "motor_9.run(-1*((" + v(3) + ")/100.0*255));");
                return true;
            }
            if (id == 0xE000009 || id == 0xE00000A) {
                // Here the multiplication comes before the division so that whole numbers survive:
                // 50*255/100 gives 127, while 50/100*255 would give 0. constrain() first holds the
                // percentage within 0 to 100.
                auto ch = [&](int k) { return "constrain(" + v(k) + ",0,100)*255/100"; };
                line(ind, std::string("rgbled_7.setColor(") + (id == 0xE000009 ? "1," : "2,") + ch(1) + "," + ch(3) +
                              "," + ch(5) + ");");
                line(ind, "rgbled_7.show();");
                return true;
            }
            return false;
        }
        if (c && target == tg::arduino) {
            // This is the position of the choice, not its text. For pinMode and digitalWrite it is
            // written as the pin number itself, so the order of the drop-down has to match the
            // pins.
            int pin = option(b, 1);
            if (id == 0x20000001 && pin >= 0 && option(b, 3) >= 0 && option(b, 3) <= 2)
                return line(ind, "pinMode(" + std::to_string(pin) + "," + std::to_string(option(b, 3)) + ");"), true;
            if (id == 0x20000002 && pin >= 0)
                return line(ind, "digitalWrite(" + std::to_string(pin) + "," + condition(b, 3, 0) + ");"), true;
            if (id == 0x20000006 && pin >= 0 && pin <= 5) {
                // For this block the choice counts through the listed pins only: position 2 means
                // pin 6, and positions past 5 have no entry.
                static const char* pwm[] = {"3", "5", "6", "9", "10", "11"};
                return line(ind, std::string("analogWrite(") + pwm[pin] + "," + v(3) + ");"), true;
            }
            return false;
        }
        return false;
    }

    // The clause of block i of script s (successor forced when forceafter is not -1), then its inner chains.
    void clause(int i, int s, int ind, int forceafter) {
        const _iSi* bp = block(i);
        // A block gets at most one clause in the whole program, even when several links or scripts
        // lead to it; the first script to reach it owns the clause.
        if (!bp || !done.insert(i).second) return;
        const _iSi& b = *bp;
        // Blocks inside a body get their successor from chain(), because the last of them has to
        // return to its loop or go on after the if. At the top level forceafter is -1 and the
        // block's own link counts; 10000 stands for no successor.
        int succ = forceafter != -1 ? forceafter : b.after;
        if (succ < 0) succ = 10000;
        std::string at = "_" + std::to_string(s) + "==" + std::to_string(i);
        std::string ci = std::to_string(i);
        // A link to a block that does not exist is treated as an empty body, so no clause can jump
        // to an index without a clause through it.
        int inner = block(b.after2) ? b.after2 : -1;
        int inner2 = block(b.after3) ? b.after3 : -1;
        switch (b.id) {
            case blockid::start: when(ind, at, [&](int d) { jump(d, s, succ); }); break;
            case blockid::wait:
                // The end time doubles as the "running" mark: 0 means not started. A 2 second wait
                // reached at tick 5000 stores 7000, and later passes leave the state alone until
                // the clock gets there. Setting it back to 0 before the jump lets the same wait
                // start afresh when a loop returns to it.
                when(ind, at, [&](int d) {
                    std::string v = value(b, 1, false, 0);
                    if (c) {
                        whenelse(d, "_t" + ci + "==0", [&](int e) { line(e, "_t" + ci + "=millis()+(1000*" + v + ");"); },
                                 [&](int e) {
                                     when(e, "millis()>=_t" + ci, [&](int f) {
                                         line(f, "_t" + ci + "=0;");
                                         jump(f, s, succ);
                                     });
                                 });
                    } else {
                        // MicroPython's clock counts milliseconds, so the seconds are multiplied
                        // by 1000; the other clock counts seconds and takes the value as it is.
                        bool mp = mode == 1;
                        whenelse(d, "_t" + ci + "==0",
                                 [&](int e) {
                                     line(e, "_t" + ci + (mp ? "=utime.ticks_ms()+(1000*" : "=time.clock()+(") + v + ")");
                                 },
                                 [&](int e) {
                                     when(e, std::string(mp ? "utime.ticks_ms()>=_t" : "time.clock()>=_t") + ci,
                                          [&](int f) {
                                              line(f, "_t" + ci + "=0");
                                              jump(f, s, succ);
                                          });
                                 });
                    }
                });
                break;
            case blockid::forever:
                // Only the entry into the body is written; the return to its first block comes
                // from the chain() call below, so this clause runs once per arrival. With no body
                // nothing moves the state, and the script stays here.
                if (inner >= 0) when(ind, at, [&](int d) { jump(d, s, inner); });
                else if (!c) line(ind, "pass");
                break;
            case blockid::ifthen:
                when(ind, at, [&](int d) {
                    if (inner < 0) return jump(d, s, succ);  // an empty body goes on below, as the VM does
                    whenelse(d, condition(b, 1, 0), [&](int e) { jump(e, s, inner); }, [&](int e) { jump(e, s, succ); });
                });
                break;
            case blockid::ifelse:
                when(ind, at, [&](int d) {
                    whenelse(d, condition(b, 1, 0), [&](int e) { jump(e, s, inner >= 0 ? inner : succ); },
                             [&](int e) { jump(e, s, inner2 >= 0 ? inner2 : succ); });
                });
                break;
            case blockid::waituntil:
                when(ind, at, [&](int d) { when(d, condition(b, 1, 0), [&](int e) { jump(e, s, succ); }); });
                break;
            case blockid::repeatuntil:
                when(ind, at, [&](int d) {
                    std::string cond = condition(b, 1, 0);
                    if (inner < 0) return when(d, cond, [&](int e) { jump(e, s, succ); });  // waits on it
                    // The body runs while the condition is false, and its last block jumps back to
                    // this one for the next test.
                    whenelse(d, c ? "!(" + cond + ")" : "not(" + cond + ")", [&](int e) { jump(e, s, inner); },
                             [&](int e) { jump(e, s, succ); });
                });
                break;
            case blockid::repeatn:
                when(ind, at, [&](int d) {
                    std::string cc = "_c" + ci;
                    std::string end = c ? ";" : "";
                    // A negative counter means the loop is being entered, so the count is loaded.
                    // For 3 the decrement gives 2, 1 and 0, each running the body once; the fourth
                    // visit gives -1, leaves the loop and has the counter ready for the next
                    // entry. A count of 0 goes straight to -1 and never runs the body.
                    when(d, cc + "<0", [&](int e) { line(e, cc + "=" + (c ? value(b, 1, false, 0) : whole(b, 1, 0)) + end); });
                    line(d, cc + "=" + cc + "-1" + end);
                    whenelse(d, cc + ">=0", [&](int e) { jump(e, s, inner >= 0 ? inner : succ); },
                             [&](int e) { jump(e, s, succ); });
                });
                break;
            case blockid::setvariable: {
                // The target is looked up by name on each export: "Speed" finds a third variable
                // called "speed" and writes to __2. Text values are allowed only in Python, since
                // the C variables are floats.
                int n = variable(raw(b, 1));
                when(ind, at, [&](int d) {
                    // A name that matches no variable is passed over, as the VM passes it over.
                    if (n >= 0) line(d, "__" + std::to_string(n) + "=" + value(b, 3, !c, 0) + (c ? ";" : ""));
                    jump(d, s, succ);
                });
                break;
            }
            default: {
                // The "if" line is written before it is known whether the target has lines for the
                // block, so on failure the body is put back; otherwise a Python "if" would remain
                // with nothing under it.
                std::string saved = body;
                bool ok = false;
                when(ind, at, [&](int d) {
                    ok = devicelines(b, d);
                    if (ok) jump(d, s, succ);
                });
                if (!ok) {
                    body = saved;
                    skip(i);
                    // Another starter keeps its script waiting; any other block is passed over.
                    if (b.type != zeravura::bt::starter) when(ind, at, [&](int d) { jump(d, s, succ); });
                }
                break;
            }
        }
        // Picks where the end of the body leads: a forever goes to the body's first block, the two
        // repeats go back to their own clause to test or count again, and an if continues with its
        // successor. The body's clauses are written after the head, so a script can enter it in
        // the same pass of the main loop.
        if (inner >= 0) chain(inner, s, ind, b.id == blockid::forever ? inner
                                              : (b.id == blockid::repeatn || b.id == blockid::repeatuntil) ? i
                                                                                                            : succ);
        if (inner2 >= 0 && b.id == blockid::ifelse) chain(inner2, s, ind, succ);
    }

    void chain(int first, int s, int ind, int last) {
        std::vector<int> blocks;
        std::set<int> seen;
        // seen ends the walk when the links run in a circle; the last block collected then gets
        // last as its successor.
        for (int c2 = first; block(c2) && seen.insert(c2).second; c2 = block(c2)->after) blocks.push_back(c2);
        for (std::size_t k = 0; k < blocks.size(); ++k)
            clause(blocks[k], s, ind, k + 1 < blocks.size() ? blocks[k + 1] : last);
    }

    std::string run(const std::string& prelude) {
        std::vector<int> starters;
        for (std::size_t i = 0; i < p._iSis.size(); ++i)
            if (p._iSis[i].type == zeravura::bt::starter) starters.push_back(static_cast<int>(i));
        std::string decl;
        for (std::size_t n = 0; n < p._iVis.size(); ++n)
            decl += c ? "float __" + std::to_string(n) + "=0;\n" : "__" + std::to_string(n) + "=0\n";
        // Without starters no clause could run. C still gets empty setup() and loop() functions,
        // which a sketch needs to link, while Python gets no endless loop.
        if (starters.empty()) return prelude + decl + (c ? "void setup()\n{\n}\nvoid loop()\n{\n}\n" : "");
        for (std::size_t i = 0; i < p._iSis.size(); ++i) {
            const _iSi& b = p._iSis[i];
            std::string n = std::to_string(i);
            // A script's state begins at its own starter. Waits start at 0, meaning not started,
            // and repeat counters at -1, meaning no count loaded. These are declared for each such
            // block in the program, reached by a script or not.
            if (b.type == zeravura::bt::starter) decl += c ? "int _" + n + "=" + n + ";\n" : "_" + n + "=" + n + "\n";
            if (b.id == blockid::wait) decl += c ? "long _t" + n + "=0;\n" : "_t" + n + "=0\n";
            if (b.id == blockid::repeatn) decl += c ? "int _c" + n + "=-1;\n" : "_c" + n + "=-1\n";
        }
        for (int s : starters) {
            std::set<int> seen;
            // Walks the top-level blocks only; clause() descends into the bodies itself. Indent 1
            // puts the lines inside "while True:" or loop().
            for (int i = s; block(i) && seen.insert(i).second; i = block(i)->after) clause(i, s, 1, -1);
        }
        std::string pre = prelude;
        if (!c && !colourraw.empty()) {
            // The mode lines go in just before this marker, in port order, so the prelude has to
            // carry it at a point where the sensors already exist. If it is absent, no mode lines
            // are written.
            std::size_t at = pre.find("#insertposition");
            if (at != std::string::npos) {
                std::string lines;
                for (const auto& s : colourraw) lines += "cl" + s + ".mode='RGB-RAW'\n";
                pre.insert(at, lines);
            }
        }
        if (usesdiv)
            pre += c ? "float _dv(float a,float b){return b!=0?a/b:0;}\n"
                     : "def _dv(a,b):\n\treturn a/b if b!=0 else 0\n";  // the VM's division by 0 gives 0
        if (c) {
            std::string setup = target == tg::mbot ? "rgbled_7.fillPixelsBak(0, 2, 1);\n" : "";
            return pre + decl + "void setup()\n{\n" + setup + "}\nvoid loop()\n{\n" + body + "}\n";
        }
        // Python needs a statement under the while, so an empty body becomes "pass".
        return pre + decl + "while True:\n" + (body.empty() ? "\tpass\n" : body);
    }
};

}  // namespace

std::string interpretor::scratchtopython(int mode, target t) {
    // The list is cleared before the mode is checked, so even a refused export leaves no names
    // from an earlier one.
    exportskipped.clear();
    if (mode < 0) return {};
    // The generator numbers its clocks from 1, so mode 0 becomes 1 (utime ticks) and mode 1
    // becomes 2; anything but 1 uses time.clock().
    generator g{myiS, t, mode + 1, false, exportskipped, {}, false, {}, {}};
    return g.run(vnttopy);
}

std::string interpretor::scratchtoc(int mode, target t) {
    exportskipped.clear();
    // Only these two targets have C clauses, so any other is replaced according to mode: 0 gives
    // the mBot, the rest a plain board. A caller that passes one of the two keeps it whatever the
    // mode.
    if (t != target::arduino && t != target::mbot) t = mode == 0 ? target::mbot : target::arduino;
    // The 1 has no effect here, since mode is read only when a Python wait is written.
    generator g{myiS, t, 1, true, exportskipped, {}, false, {}, {}};
    return g.run(vnttoc);
}
