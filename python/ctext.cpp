/*
 * Turns a parsed program into the C text of a sketch by walking its tree and appending to a
 * string. pythontoc opens setup(), the statement toc writes statements and declares variables, and
 * the expression toc writes values. Arithmetic comes out as a plain number, while variables,
 * parameters and function results are pvars, so the valueContext and isstring flags in CExport
 * decide which wrapper goes round a piece. Function bodies are built apart and inserted at the
 * template's marker.
 */
#include "python/ctext.h"

#include <charconv>

#include "engine/core/text.h"

namespace Quenlet {

namespace {

// A text constant as a C literal: quotes, backslashes and control characters escaped.
std::string cString(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                // Three octal digits are the most C reads in such an escape, so a digit that
                // follows stays its own character: byte 1 before '2' gives \0012, read as \001 and
                // then 2. Bytes from 0x80 up pass through unchanged.
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    o += buf;
                } else {
                    o += char(c);
                }
        }
    }
    return o + "\"";
}

// Maps a pin name to the start of a board call with the pin as first argument, its parenthesis
// left open: uno_p13_set gives arduino_digitalwrite(_d(13), and uno_pa0_getval gives
// arduino_analogread(_d(0). The Call case adds the other arguments and closes it. Names that do
// not fit come back unchanged.
std::string pinName(const std::string& n) {
    if (n.size() < 6 || n.compare(0, 5, "uno_p") != 0) return n;
    std::size_t i = 5;
    bool analog = false;
    if (n[i] == 'a' || n[i] == 'A') {
        analog = true;
        ++i;
    }
    std::size_t d0 = i;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    if (i == d0) return n;
    std::int32_t pin = 0;
    if (std::from_chars(n.data() + d0, n.data() + i, pin).ec != std::errc()) pin = 0;
    std::string rest = n.substr(i), num = std::to_string(pin);
    if (analog) return rest == "_getval" ? "arduino_analogread(_d(" + num + ")" : n;
    if (rest == "_setmode") return "arduino_pinmode(_d(" + num + "),";
    if (rest == "_set" || rest == "_setval") return "arduino_digitalwrite(_d(" + num + "),";
    if (rest == "_get") return "arduino_digitalread(_d(" + num + ")";
    return n;
}

// Writes an operand of arithmetic or "not". A call gives a pvar, so f(1) becomes d_(f(_d(1)));
// other expressions are written as they are.
void operand(const Expr& e, std::string& out, CExport& x) {
    if (e.t == Expr::T::Call) {
        // Wrapped once here: the call itself must not wrap again.
        bool saved = x.valueContext;
        x.valueContext = false;
        out += "d_(";
        toc(e, out, x);
        out += ")";
        x.valueContext = saved;
    } else {
        toc(e, out, x);
    }
}

void declare(const std::string& name, std::string& out, CExport& x) {
    for (auto& d : *x.declaredvars)
        if (d == name) return;
    x.declaredvars->push_back(name);
    out += "pvar " + name + ";\n";
}

}  // namespace

void toc(const Expr& e, std::string& out, CExport& x) {
    switch (e.t) {
        case Expr::T::Const:
            if (e.value.kind() == Kind::Bool) out += e.value.b() ? "1" : "0";
            else if (e.value.isStr()) {
                out += cString(toUtf8(e.value));
                // Stays set until a Set statement clears it or a Call puts back the earlier value,
                // so one text inside an operator expression makes Set choose _s( for the whole.
                x.isstring = true;
            } else if (e.value.isNone()) out += "0";
            else out += eng::text::general(e.value.kind() == Kind::Int ? double(e.value.i()) : e.value.d());
            break;
        case Expr::T::Name:
            // range writes nothing, which leaves its call as a bare argument list in parentheses
            // for the For case to take apart.
            if (e.name != "range") out += pinName(e.name) + ".d";
            break;
        case Expr::T::Neg:
            out += "-(";
            toc(*e.a, out, x);
            out += ")";
            break;
        case Expr::T::Not:
            out += "!(";
            operand(*e.a, out, x);
            out += ")";
            break;
        case Expr::T::And:
        case Expr::T::Or:
            out += "(";
            toc(*e.a, out, x);
            out += e.t == Expr::T::And ? "&&" : "||";
            toc(*e.b, out, x);
            out += ")";
            break;
        case Expr::T::Cmp: {
            static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
            out += "(";
            toc(*e.a, out, x);
            out += ops[e.op];
            toc(*e.b, out, x);
            out += ")";
            break;
        }
        case Expr::T::Bin:
            if (BinOp(e.op) == BinOp::Power) {
                // The board's pow on the two numbers.
                out += "pow(";
                operand(*e.a, out, x);
                out += ",";
                operand(*e.b, out, x);
                out += ")";
                break;
            } else {
                // Indexed by BinOp's own numbers, so the order is fixed; Power is handled above
                // because C has no operator for it.
                static const char* ops[] = {"+", "-", "*", "/"};
                out += "(";
                operand(*e.a, out, x);
                out += ops[e.op];
                operand(*e.b, out, x);
                out += ")";
            }
            break;
        case Expr::T::Call: {
            // Text arguments stay the call's own: int("12") + 1 is a number, not a text to assign.
            const bool textbefore = x.isstring;
            std::string t;
            toc(*e.a, t, x);
            // A name used as the callee has come out with .d like a value; cutting it turns f.d
            // into f.
            if (t.size() > 2 && t.compare(t.size() - 2, 2, ".d") == 0) t.resize(t.size() - 2);
            bool wrap = x.valueContext && !t.empty();
            if (wrap) out += "d_(";
            out += t;
            // Text from pinName already has its parenthesis open: uno_p13_set(1) goes on from
            // arduino_digitalwrite(_d(13), to arduino_digitalwrite(_d(13),_d(1)).
            if (t.empty() || (t.back() != ',' && t.back() != ')')) out += "(";
            bool first = true;
            for (auto& a : e.items) {
                if (!first) out += ",";
                first = false;
                const Expr& v = a->t == Expr::T::Named ? *a->a : *a;
                if (v.t == Expr::T::Call) {
                    toc(v, out, x);
                } else {
                    out += "_d(";
                    toc(v, out, x);
                    out += ")";
                }
            }
            out += ")";
            if (wrap) out += ")";
            x.isstring = textbefore;
            break;
        }
        default: break;
    }
}

void toc(const Stmt& s, std::string& ccode, CExport& x) {
    switch (s.t) {
        case Stmt::T::Block:
            for (auto& c : s.list) toc(*c, ccode, x);
            break;
        case Stmt::T::Expr:
            x.valueContext = false;
            toc(*s.e1, ccode, x);
            ccode += ";\n";
            break;
        case Stmt::T::Set: {
            declare(s.name, ccode, x);
            x.isstring = false;
            std::string v;
            // A call's own pvar result is assigned as it is, whatever the statement before left.
            if (s.e1->t == Expr::T::Call) x.valueContext = false;
            // v is built apart because its wrapper depends on isstring, known only once the whole
            // value is written: 2+3 gives x=_d((2+3)); and "hi" gives x=_s("hi");
            toc(*s.e1, v, x);
            ccode += s.name + "=";
            x.valueContext = true;
            if (s.e1->t != Expr::T::Call) ccode += (x.isstring ? "_s(" : "_d(") + v + ")";
            else ccode += v;
            ccode += ";\n";
            break;
        }
        case Stmt::T::If:
            x.valueContext = true;
            ccode += "if(";
            toc(*s.e1, ccode, x);
            ccode += ")\n{\n";
            toc(*s.body, ccode, x);
            ccode += "\n}\n";
            if (s.orelse) {
                ccode += "else\n{\n";
                toc(*s.orelse, ccode, x);
                ccode += "}\n";
            }
            break;
        case Stmt::T::While:
            x.valueContext = true;
            ccode += "while(";
            toc(*s.e1, ccode, x);
            ccode += ")\n{\n";
            toc(*s.body, ccode, x);
            ccode += "\n}\n";
            break;
        case Stmt::T::For: {
            x.valueContext = true;
            if (s.e1->t != Expr::T::Call) raise("InvalidCastError", "a for loop exports only over range()");
            std::string t;
            toc(*s.e1, t, x);
            // range(1,5) arrives as (_d(1),_d(5)); without the outer parentheses it splits into
            // start and end, giving for(i.d=d_(_d(1));i.d<d_(_d(5));i.d++). A single part is the
            // end, counted from 0; a third is the step.
            if (t.size() > 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
            auto p = eng::text::split(t, ',');
            declare(s.name, ccode, x);
            const std::string& n = s.name;
            if (p.size() == 1) ccode += "for(" + n + "=_d(0);" + n + ".d<d_(" + p[0] + ");" + n + ".d++)\n{\n";
            else if (p.size() == 2)
                ccode += "for(" + n + ".d=d_(" + p[0] + ");" + n + ".d<d_(" + p[1] + ");" + n + ".d++)\n{\n";
            else if (p.size() == 3)
                ccode += "for(" + n + ".d=d_(" + p[0] + ");" + n + ".d<d_(" + p[1] + ");" + n + ".d+=d_(" + p[2] +
                         "))\n{\n";
            toc(*s.body, ccode, x);
            ccode += "}\n";
            break;
        }
        case Stmt::T::Break: ccode += "break;\n"; break;
        case Stmt::T::Continue: ccode += "continue;\n"; break;
        case Stmt::T::Return:
            if (!s.e1) {
                // The function is declared to return a pvar, so a bare return gives one holding 0.
                ccode += "return _d(0);\n";
            } else if (s.e1->t == Expr::T::Call) {
                // The function's own pvar result.
                x.valueContext = false;
                ccode += "return ";
                toc(*s.e1, ccode, x);
                ccode += ";\n";
            } else {
                ccode += "return _d(";
                toc(*s.e1, ccode, x);
                ccode += ");\n";
            }
            break;
        case Stmt::T::Def: {
            // The body goes into f, not ccode, because the function must stand outside setup(),
            // which ccode is in the middle of.
            std::string f = "pvar " + s.name + "(";
            for (std::size_t i = 0; i < s.params.size(); ++i) f += (i ? ",pvar " : "pvar ") + s.params[i].name;
            f += ")\n{\n";
            if (s.body) toc(*s.body, f, x);
            f += "}";
            auto p = ccode.find("// $INSERT$");
            if (p == std::string::npos) break;
            // Inserting ahead of the line break before the marker keeps the marker for the next
            // function, so functions stand in the order they were defined. ccode must be the
            // sketch with its template; without the marker the function is left out.
            std::size_t at = p == 0 ? 0 : p - 1;
            ccode = ccode.substr(0, at) + "\n" + f + "\n" + ccode.substr(at);
            break;
        }
        default: break;
    }
}

std::string pythontoc(const Stmt* program, const std::string& templ, std::vector<std::string>& declaredvars) {
    // The caller's list is only working space: emptied first so that no name counts as declared,
    // and again at the end.
    declaredvars.clear();
    CExport x;
    x.declaredvars = &declaredvars;
    std::string c = templ + "void setup()\n{\n";
    if (program) toc(*program, c, x);
    c += "}\n\nvoid loop()\n{\n}\n";
    declaredvars.clear();
    return c;
}

}  // namespace Quenlet
