/*
 * Turns program text into a syntax tree in one pass. The lexer cuts UTF-16 text into tokens on
 * demand, and the recursive-descent parser pulls them one at a time, pushing back whatever it
 * cannot use. Statements are grouped by comparing each line's column with the current block's, and
 * expressions go through one method per precedence level. A null expression means that none starts
 * here, with the offending token put back, and the caller decides whether that is an error. Errors
 * leave as a SyntaxError, after an optional report in the interface language.
 */
#include "python/parser.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "engine/core/text.h"
#include "localisation/language.h"

namespace Quenlet {

namespace {
// Blocks and expressions share one counter, so an expression deep inside nested blocks has fewer
// levels left.
constexpr int kMaxDepth = 150;  // nesting of expressions and blocks a program may use

// Line ends and the end of text (-1) are not blank because the lexer turns them into tokens or
// stops there. Other Unicode line separators, such as 0x2028, do count as blank and do not end a
// line.
bool isBlank(int c) {
    if (c == '\r' || c == '\n' || c < 0) return false;
    return c == ' ' || c == '\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}
// Letters and decimal digits: the Unicode categories, tested one UTF-16 unit at a time (surrogates are
// neither).
struct UnitRange {
    // Both ends belong to the range.
    char16_t first, last;
};
constexpr UnitRange kLetters[] = {
#include "python/letters.inc"
};
constexpr UnitRange kDigits[] = {
#include "python/digits.inc"
};
// Needs a table sorted by first unit with no overlaps. The search finds the first range that
// starts after c, so only the range before it can hold c. With 10-20 and 30-40, the value 25 leads
// to the second range, and the one before ends at 20: no match.
template <std::size_t N>
bool inRanges(const UnitRange (&table)[N], int c) {
    if (c < 0 || c > 0xFFFF) return false;
    auto it = std::upper_bound(std::begin(table), std::end(table), c,
                               [](int v, const UnitRange& r) { return v < r.first; });
    return it != std::begin(table) && c <= (it - 1)->last;
}
bool isLetter(int c) {
    // The end of text, -1, also takes this branch and is no letter.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return inRanges(kLetters, c);
}
bool isDigit(int c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return inRanges(kDigits, c);
}
// The point is let through because real numbers are checked here too.
bool asciiDigits(const std::u16string& v) {
    for (char16_t c : v)
        if (c != u'.' && (c < u'0' || c > u'9')) return false;
    return true;
}
std::string u8(const std::u16string& s) { return eng::text::toUtf8(s); }
// The French text of the parser's own syntax messages; "" for the others.
std::string french(const std::string& msg) {
    // Rebuilds messages that end in a quoted token: "Expected ')'" becomes "erreur: ')' attendu".
    // The size test leaves room for the two quotes. "Unexpected End of Input" has no closing
    // quote, so it falls through to the fixed texts below.
    auto quoted = [&](const std::string& head, const std::string& tail) -> std::string {
        if (msg.size() < head.size() + 2 || msg.compare(0, head.size(), head) != 0 || msg.back() != '\'') return "";
        return "erreur: " + msg.substr(head.size()) + " " + tail;
    };
    if (auto f = quoted("Expected ", "attendu"); !f.empty()) return f;
    if (auto f = quoted("Unexpected ", "inattendu"); !f.empty()) return f;
    if (msg == "Unexpected End of Input") return "erreur: fin du programme inattendue";
    if (msg == "A name was expected") return "erreur: un nom est attendu";
    if (msg == "invalid syntax") return "erreur: syntaxe non valide";
    return "";
}

// A syntax error the user reads in the interface language where the parser has its text (the English
// message stays the exception's).
[[noreturn]] void syntax(const std::string& msg) {
    // The report goes out before the exception, and only if a handler is set, the message has a
    // French text and the language is one of the two known here.
    if (Parser::report)
        if (std::string fr = french(msg); !fr.empty())
            if (std::string r = reportText(fr.c_str(), msg.c_str()); !r.empty()) Parser::report(r);
    raise("SyntaxError", msg);
}
}  // namespace

// Numbers have no exponent form: "1e300" would read as the number 1 and the name e300, which no rule
// accepts; say what is missing instead.
void Lexer::exponentCheck(const std::u16string& digits, int c) {
    if (c != 'e' && c != 'E') return;
    // Looks one character ahead and puts it back. The caller still holds c and pushes it
    // afterwards, so both come out again in their order. "2e5" and "2e-3" stop here, while "2else"
    // goes on as a number and a name.
    int d = NextChar();
    PushChar(d);
    if (isDigit(d) || d == '+' || d == '-')
        syntax("numbers with an exponent are not supported (" + u8(digits) + char(c) + "...)");
}

// An empty result means that nothing is to be reported, which is the case for any language other
// than these two.
std::string reportText(const char* fr, const char* en) {
    if (language::newlang == "fr") return fr;
    if (language::newlang == "en") return en;
    return "";
}

// --- Lexer ----------------------------------------------------------------------------------------------
Lexer::Lexer(std::u16string text, bool remember) : text_(std::move(text)), remember_(remember) {
    // Copies the member, since the parameter has already been moved from.
    if (remember) tobecompiled = text_;
}

void Lexer::mark(const Token& t) {
    if (!remember_) return;
    gerrpos = t.pos;
    gerrline = t.line;
}

int Lexer::NextSimpleChar() {
    // Characters put back come out last in, first out, and leave the position and line counters
    // alone, as these moved when the character was first read.
    if (!lastChars_.empty()) {
        int c = lastChars_.back();
        lastChars_.pop_back();
        return c;
    }
    ++gpos_;
    // The end can be read again and again: each call gives -1.
    if (at_ >= text_.size()) return -1;
    int c = text_[at_++];
    if (c == '\n') ++gline_;
    return c;
}
int Lexer::NextChar() {
    int c = NextSimpleChar();
    // The unit 0xB0 starts a remark. It is skipped up to the line end, which is itself returned,
    // so the line still ends with its token.
    if (c == 0xB0) {
        do c = NextSimpleChar();
        while (c != '\r' && c != '\n' && c != -1);
    }
    return c;
}
int Lexer::NextCharSkipBlanks() {
    int c;
    do c = NextChar();
    while (isBlank(c));
    return c;
}
// Gives the column of the line's first character that is not blank, or the column put back by
// PushIndent, which is good for one call. It has to run before the line's first token is read,
// because reading a token skips the blanks. A tab counts as one column.
int Lexer::NextIndent() {
    if (lastIndent >= 0) {
        int n = lastIndent;
        lastIndent = -1;
        return n;
    }
    int n = 0, c;
    while (isBlank(c = NextChar())) ++n;
    PushChar(c);
    return n;
}
Token Lexer::make(TokenType t, std::u16string v) {
    Token k;
    k.type = t;
    k.Value = std::move(v);
    // The position is where the previous token's reading stopped, so blanks before the token
    // belong to it.
    k.pos = lgpos_;
    k.line = gline_;
    lgpos_ = gpos_;
    return k;
}

// Gives nullopt at the end of the text, and raises for a character that starts no token. Words are
// not sorted here: keywords come out as plain names and the parser tells them apart by their text.
std::optional<Token> Lexer::NextToken() {
    // Tokens put back are a stack: whoever returns two must push the later one first.
    if (!tokenStack_.empty()) {
        Token t = std::move(tokenStack_.back());
        tokenStack_.pop_back();
        gerrpos = t.pos;
        gerrline = t.line;
        return t;
    }
    int c = NextCharSkipBlanks();
    if (c == -1) return std::nullopt;
    if (c == '\r' || c == '\n') {
        std::u16string v(1, char16_t(c));
        // A carriage return with its line feed makes one token; either character alone ends a line
        // as well.
        if (c == '\r') {
            int d = NextChar();
            if (d == '\n') v += u'\n';
            else PushChar(d);
        }
        Token k;
        k.type = TokenType::EndOfLine;
        k.Value = v;
        k.pos = lgpos_;
        k.line = v.back() == u'\n' ? gline_ - 1 : gline_;  // the line it ends, not the next one
        return k;
    }
    if (isDigit(c)) {
        std::u16string v;
        while (isDigit(c)) {
            v += char16_t(c);
            c = NextChar();
        }
        // A point after digits makes a real number even with nothing behind it, as in "12.". A
        // number cannot start with the point: ".5" gives an operator and an integer.
        if (c == '.') {
            v += u'.';
            c = NextChar();
            while (isDigit(c)) {
                v += char16_t(c);
                c = NextChar();
            }
            exponentCheck(v, c);
            PushChar(c);
            return make(TokenType::Real, v);
        }
        exponentCheck(v, c);
        PushChar(c);
        return make(TokenType::Integer, v);
    }
    if (isLetter(c) || c == '_') {
        std::u16string v;
        while (isLetter(c) || isDigit(c) || c == '_') {
            v += char16_t(c);
            c = NextChar();
        }
        PushChar(c);
        // Only the lower-case words become Boolean tokens; True, False and None stay names, and
        // simpleTerm gives them their values.
        return make(v == u"true" || v == u"false" ? TokenType::Boolean : TokenType::Name, v);
    }
    if (c == '"' || c == '\'') {
        int q = c;
        std::u16string v;
        c = NextChar();
        // Two quotes in a row are either an empty text or the start of a triple-quoted one; the
        // third character decides.
        if (c == q) {
            int d = NextChar();
            if (d != q) {
                PushChar(d);
                return make(TokenType::String, v);
            }
            // Triple-quoted text.
            while (true) {
                c = NextChar();
                if (c == -1) {
                    PushChar(-1);
                    break;
                }
                if (c == q) {
                    int e1 = NextChar();
                    // The value -2 means that no second character was read, as -1 already stands
                    // for the end of the text.
                    int e2 = e1 == q ? NextChar() : -2;
                    if (e1 == q && e2 == q) break;
                    // Put back in reverse, so the first one read comes out first. One quote joins
                    // the text and the scan goes on right after it, which lets single and double
                    // runs of quotes stand inside.
                    if (e2 != -2) PushChar(e2);
                    PushChar(e1);
                    v += char16_t(c);
                    continue;
                }
                // The backslash is dropped and the character after it is taken as it is, so a
                // quote can stand in the text without ending it.
                if (c == '\\') {
                    c = NextChar();
                    if (c == -1) break;
                }
                v += char16_t(c);
            }
            return make(TokenType::String, v);
        }
        // The first character was already read to look for a triple quote, so the loop tests
        // before it reads. The end of the text closes the string too.
        while (c != -1) {
            if (c == q) break;
            if (c == '\\') {
                c = NextChar();
                if (c == -1) break;
            }
            v += char16_t(c);
            c = NextChar();
        }
        return make(TokenType::String, v);
    }
    static const std::u16string seps = u"()[]{},:;";
    if (seps.find(char16_t(c)) != std::u16string::npos) return make(TokenType::Separator, std::u16string(1, char16_t(c)));
    static const std::u16string ops = u"+-/*=.><";
    if (ops.find(char16_t(c)) != std::u16string::npos || c == '!') {
        int d = NextChar();
        // At the end of the text the second unit is 0, which matches none of the pairs.
        std::u16string two{char16_t(c), char16_t(d < 0 ? 0 : d)};
        if (two == u"**" || two == u"<=" || two == u">=" || two == u"==" || two == u"<>" || two == u"!=")
            return make(TokenType::Operator, two);
        // With no pair the second character goes back: "x=-1" gives "=" and then "-". A lone "!"
        // is no operator and falls through to the error below.
        PushChar(d);
        if (c != '!') return make(TokenType::Operator, std::u16string(1, char16_t(c)));
    }
    if (c == '%') syntax("the '%' operator is not supported");
    syntax("Unknown input");
}

// --- Parser ---------------------------------------------------------------------------------------------
bool Parser::isSep(const std::optional<Token>& t, const char16_t* s) const {
    // A missing token matches nothing, here and in the two tests below, so the result of next()
    // can be passed without a check.
    return t && t->type == TokenType::Separator && t->Value == s;
}
bool Parser::isOp(const std::optional<Token>& t, const char16_t* s) const {
    return t && t->type == TokenType::Operator && t->Value == s;
}
bool Parser::isName(const std::optional<Token>& t, const char16_t* s) const {
    return t && t->type == TokenType::Name && t->Value == s;
}
// For errors with their own wording in both languages; the third text is the one that the
// exception carries.
void Parser::fail(const char* fr, const char* en, const std::string& msg) {
    std::string r = reportText(fr, en);
    if (!r.empty() && report) report(r);
    raise("SyntaxError", msg);
}
void Parser::unexpected(const Token& t) {
    if (t.type == TokenType::EndOfLine) syntax("Unexpected End of Input");
    syntax("Unexpected '" + u8(t.Value) + "'");
}
void Parser::expect(const char16_t* sep) {
    auto t = next();
    // The type is tested as well as the text, because a string token containing ":" has the same
    // value as the separator.
    if (!t || t->Value != sep || (t->type != TokenType::Separator && t->type != TokenType::Operator))
        syntax("Expected '" + u8(sep) + "'");
}
// Called once an operator has been seen, with both operands already parsed. Callers check the left
// one first, so "* 3" is reported as a missing left argument.
void Parser::missing(ExprP& e, bool left) {
    if (e) return;
    if (left) fail("erreur: argument gauche non défini", "erreur: undefined left argument", "invalid syntax");
    fail("erreur: argument droit non défini", "erreur: undefined right argument", "invalid syntax");
}

StmtP Parser::CompileCommandList() {
    StmtP s = compileList();
    if (auto t = next()) unexpected(*t);  // text left over after the last block
    return s;
}

// The text must be a single expression, with line ends allowed around it: "1 2" fails at the 2.
// Null means that there was no token at all.
ExprP Parser::CompileExpressionOnly() {
    auto t = next();
    while (t && t->type == TokenType::EndOfLine) t = next();
    if (!t) return nullptr;
    lexer_.PushToken(*t);
    ExprP e = orExpr();
    // A token is sure to be there, since the one pushed back above was not used by orExpr.
    if (!e) unexpected(*next());
    auto rest = next();
    while (rest && rest->type == TokenType::EndOfLine) rest = next();
    if (rest) unexpected(*rest);
    return e;
}

// Works in two ways, fixed on entry. With lastSemi_ set it reads statements from the current line
// and stops when endOfCommand finds no further one. Otherwise it reads line after line until
// compileCommand reports the end of the block.
StmtP Parser::compileList() {
    bool inl = lastSemi_;
    std::vector<StmtP> out;
    while (true) {
        bool empty = false;
        StmtP s = compileCommand(empty);
        // The flag tells an empty statement, which also gives null, from the real end of the list.
        if (!s && !empty) break;
        if (s) out.push_back(std::move(s));
        if (inl && !lastSemi_) break;
    }
    if (out.empty()) return nullptr;
    // A lone statement is returned without a Block around it, and takeDocString depends on that
    // difference.
    if (out.size() == 1) return std::move(out[0]);
    auto b = std::make_unique<Stmt>(Stmt::T::Block);
    b->list = std::move(out);
    return b;
}

void Parser::skipEmptyLines() {
    while (true) {
        // The column is read first, as next() would skip the blanks. Both are put back for the
        // first line that has a token, so the next NextIndent and next() start that line afresh.
        // Lines with only a remark count as empty.
        int n = lexer_.NextIndent();
        auto t = next();
        if (!t) return;
        if (t->type == TokenType::EndOfLine) continue;
        lexer_.PushToken(*t);
        lexer_.PushIndent(n);
        return;
    }
}

// Returns null with the flag unset when the block ends, either at the end of the text or at a line
// further left.
StmtP Parser::compileCommand(bool& empty) {
    // After a ";" the statement continues the same line, so there is no column to check.
    if (lastSemi_) {
        lastSemi_ = false;
        return compileSimple(empty);
    }
    skipEmptyLines();
    int n = lexer_.NextIndent();
    auto t = next();
    if (!t) return nullptr;
    lexer_.PushToken(*t);
    // Token and column go back, so that each enclosing block can compare the same line. With
    // blocks at columns 0 and 4, a line at column 2 closes the inner one, and the outer one then
    // refuses it as an unexpected indent.
    if (n < indent_) {
        lexer_.PushIndent(n);
        return nullptr;
    }
    if (n > indent_) fail("erreur: indentation non attendu", "error: unexpected indent", "unexpected indent");
    return compileSimple(empty);
}

// Looks without consuming, so that a bare return can be told from one with a value.
bool Parser::peekEnd() {
    auto t = next();
    if (!t) return true;
    lexer_.PushToken(*t);
    return t->type == TokenType::EndOfLine || isSep(t, u";");
}

// Needs a line end, the end of the text or a ";". In the last case lastSemi_ tells compileCommand
// that another statement follows on this line.
void Parser::endOfCommand() {
    auto t = next();
    if (!t || t->type == TokenType::EndOfLine) return;
    if (isSep(t, u";")) {
        // A ";" that ends its line is an empty statement: the line ends there.
        auto u = next();
        if (!u || u->type == TokenType::EndOfLine) return;
        lexer_.PushToken(*u);
        lastSemi_ = true;
        return;
    }
    unexpected(*t);
}

// Takes the body after a ":" in either form: indented lines below, or statements on the rest of
// the line.
StmtP Parser::compileSuite() {
    expect(u":");
    auto t = next();
    if (!t) syntax("Unexpected End of Input");
    if (t->type == TokenType::EndOfLine) {
        // The block's column is the one of its first non-empty line.
        skipEmptyLines();
        int n = lexer_.NextIndent();
        auto u = next();
        if (!u) syntax("Unexpected End of Input");
        lexer_.PushToken(*u);
        return compileNested(n);
    }
    lexer_.PushToken(*t);
    // Makes compileList take its one-line path, as if a ";" had just been read.
    lastSemi_ = true;
    StmtP s = compileList();
    if (!s) syntax("Unexpected End of Input");
    return s;
}

StmtP Parser::compileNested(int n) {
    int saved = indent_;
    indent_ = n;
    // The caller has already consumed the column; putting it back lets the first compileCommand
    // find it equal to the block's.
    lexer_.PushIndent(n);
    if (++depth_ > kMaxDepth) syntax("too many nested blocks");
    std::vector<StmtP> out;
    try {
        while (true) {
            bool empty = false;
            StmtP s = compileCommand(empty);
            if (!s && !empty) break;
            if (s) out.push_back(std::move(s));
        }
    } catch (...) {
        // The enclosing block's column and the depth are restored on the error path too, as the
        // code after the loop does for the normal one.
        indent_ = saved;
        --depth_;
        throw;
    }
    indent_ = saved;
    --depth_;
    if (out.empty()) syntax("Unexpected End of Input");
    if (out.size() == 1) return std::move(out[0]);
    auto b = std::make_unique<Stmt>(Stmt::T::Block);
    b->list = std::move(out);
    return b;
}

// The keyword has been consumed by the caller. An elif becomes an If of its own in orelse, so
// if/elif/else is a chain: If(a, orelse = If(b, orelse = the last body)).
StmtP Parser::compileIf(const Token& kw) {
    auto s = std::make_unique<Stmt>(Stmt::T::If);
    s->line = kw.line;
    s->e1 = orExpr();
    if (!s->e1) syntax("invalid syntax");
    s->body = compileSuite();
    if (lastSemi_) return s;
    int n = lexer_.NextIndent();
    auto t = next();
    // Only an else in the same column as this if belongs to it. Anything else goes back with its
    // column, so an enclosing if can claim it.
    if (n == indent_ && isName(t, u"else")) {
        s->orelse = compileSuite();
    } else if (n == indent_ && isName(t, u"elif")) {
        s->orelse = compileIf(*t);
    } else {
        if (t) lexer_.PushToken(*t);
        lexer_.PushIndent(n);
    }
    return s;
}

// Parses one statement whose column has already been checked. Keywords are names with a known
// text; whatever matches none is read as an expression or an assignment.
StmtP Parser::compileSimple(bool& empty) {
    auto t = next();
    if (!t) return nullptr;
    if (isSep(t, u";")) {
        // Empty statement.
        empty = true;
        auto u = next();
        // More text after the ";" is a further statement on the same line.
        if (u && u->type != TokenType::EndOfLine) {
            lexer_.PushToken(*u);
            lastSemi_ = true;
        }
        return nullptr;
    }
    if (t->type == TokenType::Name) {
        const std::u16string& w = t->Value;
        if (w == u"except") {
            // Only "except = ..." and the like would make sense of the word here.
            auto n = next();
            if (n) lexer_.PushToken(*n);
            // Other followers leave "except" usable as an ordinary name.
            if (isSep(n, u":") || (n && n->type == TokenType::Name))
                syntax("'except' is not supported: a try statement takes only 'finally'");
        }
        auto mk = [&](Stmt::T k) {
            auto s = std::make_unique<Stmt>(k);
            s->line = t->line;
            return s;
        };
        // Joins "a", "b" and "c" into the single name "a.b.c", and puts back the first token that
        // is not a point.
        auto dotted = [&]() {
            auto n = next();
            if (!n || n->type != TokenType::Name) syntax("A name was expected");
            std::string name = u8(n->Value);
            while (true) {
                auto d = next();
                if (isOp(d, u".")) {
                    auto m = next();
                    if (!m || m->type != TokenType::Name) syntax("A name was expected");
                    name += "." + u8(m->Value);
                } else {
                    if (d) lexer_.PushToken(*d);
                    break;
                }
            }
            return name;
        };
        if (w == u"import") {
            auto s = mk(Stmt::T::Import);
            s->name = dotted();
            // One module for each statement: in "import a, b" the comma is refused here.
            endOfCommand();
            return s;
        }
        if (w == u"from") {
            auto s = mk(Stmt::T::ImportFrom);
            s->name = dotted();
            auto k = next();
            if (!isName(k, u"import")) syntax("Expected 'import'");
            auto a = next();
            if (isOp(a, u"*")) {
                s->star = true;
            } else {
                if (!a || a->type != TokenType::Name) syntax("A name was expected");
                s->names.push_back(u8(a->Value));
                while (true) {
                    auto c = next();
                    if (!isSep(c, u",")) {
                        if (c) lexer_.PushToken(*c);
                        break;
                    }
                    auto m = next();
                    if (!m || m->type != TokenType::Name) syntax("A name was expected");
                    s->names.push_back(u8(m->Value));
                }
            }
            endOfCommand();
            return s;
        }
        if (w == u"if") return compileIf(*t);
        if (w == u"class") {
            auto s = mk(Stmt::T::Class);
            auto n = next();
            if (!n || n->type != TokenType::Name) syntax("A name was expected");
            s->name = u8(n->Value);
            auto p = next();
            if (isSep(p, u"(")) {
                s->bases = exprList();
                expect(u")");
            } else if (p) {
                lexer_.PushToken(*p);
            }
            s->body = compileSuite();
            // Taken before the body is compiled, so the text does not run as a statement.
            s->doc = takeDocString(*s->body);
            return s;
        }
        if (w == u"for") {
            auto s = mk(Stmt::T::For);
            auto n = next();
            if (!n || n->type != TokenType::Name) syntax("A name was expected");
            s->name = u8(n->Value);
            if (!isName(next(), u"in")) syntax("Expected 'in'");
            s->e1 = orExpr();
            if (!s->e1) syntax("invalid syntax");
            s->body = compileSuite();
            return s;
        }
        if (w == u"while") {
            auto s = mk(Stmt::T::While);
            s->e1 = orExpr();
            if (!s->e1) syntax("invalid syntax");
            s->body = compileSuite();
            return s;
        }
        if (w == u"break" || w == u"continue" || w == u"pass") {
            auto s = mk(w == u"break" ? Stmt::T::Break : w == u"continue" ? Stmt::T::Continue : Stmt::T::Pass);
            endOfCommand();
            return s;
        }
        if (w == u"return") {
            auto s = mk(Stmt::T::Return);
            if (!peekEnd()) {
                s->e1 = orExpr();
                // The token that could not start an expression was put back, so next() returns it
                // for the message.
                if (!s->e1) unexpected(*next());
            }
            endOfCommand();
            return s;
        }
        if (w == u"def") {
            auto s = mk(Stmt::T::Def);
            auto n = next();
            if (!n || n->type != TokenType::Name) syntax("A name was expected");
            s->name = u8(n->Value);
            expect(u"(");
            auto c = next();
            if (!isSep(c, u")")) {
                if (c) lexer_.PushToken(*c);
                bool star = false, seenDefault = false;
                while (true) {
                    ParamDecl p;
                    auto a = next();
                    if (isOp(a, u"*")) {
                        if (star) fail("erreur: syntaxe non valide", "error: invalid syntax", "invalid syntax");
                        star = true;
                        p.isList = true;
                        a = next();
                    }
                    if (!a || a->type != TokenType::Name) syntax("A name was expected");
                    p.name = u8(a->Value);
                    auto eq = next();
                    if (isOp(eq, u"=")) {
                        p.def = orExpr();
                        if (!p.def) syntax("invalid syntax");
                        seenDefault = true;
                    } else {
                        if (eq) lexer_.PushToken(*eq);
                        // A starred parameter counts as one without a default.
                        if (seenDefault)
                            fail("erreur: un argument non par défaut se trouve après un argument par défaut",
                                 "error: non-default argument follows default argument",
                                 "non-default argument follows default argument");
                    }
                    s->params.push_back(std::move(p));
                    auto sep = next();
                    // A name has to follow the comma, so a parameter list cannot end with one.
                    if (isSep(sep, u",")) continue;
                    if (sep) lexer_.PushToken(*sep);
                    break;
                }
                expect(u")");
            }
            s->body = compileSuite();
            s->doc = takeDocString(*s->body);
            return s;
        }
        if (w == u"try") {
            auto s = mk(Stmt::T::Try);
            s->body = compileSuite();
            // A try without any finally is accepted. After one has been read the loop turns again
            // only to catch a second one, which is an error.
            while (!lastSemi_) {
                int n = lexer_.NextIndent();
                auto f = next();
                if (n == indent_ && isName(f, u"finally")) {
                    if (s->orelse) fail("erreur: syntaxe non valide", "error: invalid syntax", "invalid syntax");
                    // The finally body is kept in the field that an If uses for its else.
                    s->orelse = compileSuite();
                    continue;
                }
                if (f) lexer_.PushToken(*f);
                lexer_.PushIndent(n);
                break;
            }
            return s;
        }
    }
    lexer_.PushToken(*t);
    int line = t->line;
    std::vector<ExprP> lhs = exprList();
    if (lhs.empty()) unexpected(*next());
    ExprP e;
    if (lhs.size() == 1) {
        e = std::move(lhs[0]);
    } else {
        e = std::make_unique<Expr>(Expr::T::List);
        // Marks the list as a tuple, in the same way as simpleTerm does for parentheses.
        e->readonly = true;
        e->items = std::move(lhs);
    }
    auto eq = next();
    if (!isOp(eq, u"=")) {
        if (eq) lexer_.PushToken(*eq);
        endOfCommand();
        auto s = std::make_unique<Stmt>(Stmt::T::Expr);
        s->line = line;
        s->e1 = std::move(e);
        return s;
    }
    // The right side is one expression: in "a = b = 1" the second "=" is refused by endOfCommand.
    ExprP rhs = orExpr();
    if (!rhs) missing(rhs, false);
    rhs->line = line;
    StmtP s;
    // For the three kinds of target, e1 is the new value and e2 the object written to; an index
    // goes to e3. Any other left side, such as a call, a slice or a tuple, is refused.
    if (e->t == Expr::T::Name) {
        s = std::make_unique<Stmt>(Stmt::T::Set);
        s->name = e->name;
        s->e1 = std::move(rhs);
    } else if (e->t == Expr::T::Attr) {
        s = std::make_unique<Stmt>(Stmt::T::SetAttr);
        s->name = e->name;
        s->e2 = std::move(e->a);
        s->e1 = std::move(rhs);
    } else if (e->t == Expr::T::Index) {
        s = std::make_unique<Stmt>(Stmt::T::SetIndex);
        s->e2 = std::move(e->a);
        s->e3 = std::move(e->b);
        s->e1 = std::move(rhs);
    } else {
        fail("erreur: affectation non valide", "error: invalid assignment", "invalid assignment");
    }
    s->line = line;
    endOfCommand();
    return s;
}

// --- Expressions ----------------------------------------------------------------------------------------
namespace {
// Bounds the recursion so that deep nesting ends in a SyntaxError and not in a stack overflow.
// Both orExpr and term take a level, so a pair of parentheses costs two: outside any block, 74
// nested pairs around a name use 150 levels, and one more pair is refused.
struct DepthGuard {
    int& d;
    explicit DepthGuard(int& x) : d(x) {
        if (++d > kMaxDepth) syntax("expression too deeply nested");
    }
    ~DepthGuard() { --d; }
};
// The operator number belongs to CmpOp or BinOp according to the node type, and is unused (0) for
// And and Or.
ExprP bin(Expr::T t, int op, ExprP a, ExprP b) {
    auto e = std::make_unique<Expr>(t);
    e->op = op;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
}
}  // namespace

// Lowest precedence and the entry for a full expression. This level and those below it down to
// powExpr work alike: parse an operand one level down, then fold further operands into the left
// side while the operator matches, and put back the first token that does not.
ExprP Parser::orExpr() {
    DepthGuard g(depth_);
    ExprP l = andExpr();
    while (true) {
        auto t = next();
        if (!isName(t, u"or")) {
            if (t) lexer_.PushToken(*t);
            return l;
        }
        ExprP r = andExpr();
        // The left side is checked only after an operator. Without one, a null passes up to say
        // that no expression starts here.
        missing(l, true);
        missing(r, false);
        l = bin(Expr::T::Or, 0, std::move(l), std::move(r));
    }
}
ExprP Parser::andExpr() {
    ExprP l = notExpr();
    while (true) {
        auto t = next();
        if (!isName(t, u"and")) {
            if (t) lexer_.PushToken(*t);
            return l;
        }
        ExprP r = notExpr();
        missing(l, true);
        missing(r, false);
        l = bin(Expr::T::And, 0, std::move(l), std::move(r));
    }
}
ExprP Parser::notExpr() {
    auto t = next();
    if (isName(t, u"not")) {
        // A row of "not" recurses without passing through orExpr, so it needs its own guard.
        DepthGuard g(depth_);
        ExprP x = notExpr();
        missing(x, false);
        auto e = std::make_unique<Expr>(Expr::T::Not);
        e->a = std::move(x);
        return e;
    }
    if (t) lexer_.PushToken(*t);
    // Comparisons bind tighter, so "not a == b" negates the whole comparison.
    return cmpExpr();
}
ExprP Parser::cmpExpr() {
    ExprP l = addExpr();
    while (true) {
        auto t = next();
        int op = -1;
        if (t && t->type == TokenType::Operator) {
            const auto& v = t->Value;
            if (v == u"==") op = int(CmpOp::Eq);
            else if (v == u"!=" || v == u"<>") op = int(CmpOp::Ne);
            else if (v == u"<") op = int(CmpOp::Lt);
            else if (v == u"<=") op = int(CmpOp::Le);
            else if (v == u">") op = int(CmpOp::Gt);
            else if (v == u">=") op = int(CmpOp::Ge);
        }
        // Tokens other than the six comparisons leave -1 and end this level.
        if (op < 0) {
            if (t) lexer_.PushToken(*t);
            return l;
        }
        ExprP r = addExpr();
        missing(l, true);
        missing(r, false);
        l = bin(Expr::T::Cmp, op, std::move(l), std::move(r));
    }
}
ExprP Parser::addExpr() {
    ExprP l = mulExpr();
    while (true) {
        auto t = next();
        int op = isOp(t, u"+") ? int(BinOp::Add) : isOp(t, u"-") ? int(BinOp::Subtract) : -1;
        if (op < 0) {
            if (t) lexer_.PushToken(*t);
            return l;
        }
        ExprP r = mulExpr();
        missing(l, true);
        missing(r, false);
        // Grouping to the left matters for subtraction: 10 - 4 - 3 becomes (10 - 4) - 3, which is
        // 3.
        l = bin(Expr::T::Bin, op, std::move(l), std::move(r));
    }
}
ExprP Parser::mulExpr() {
    ExprP l = powExpr();
    while (true) {
        auto t = next();
        int op = isOp(t, u"*") ? int(BinOp::Multiply) : isOp(t, u"/") ? int(BinOp::Divide) : -1;
        if (op < 0) {
            if (t) lexer_.PushToken(*t);
            return l;
        }
        ExprP r = powExpr();
        missing(l, true);
        missing(r, false);
        l = bin(Expr::T::Bin, op, std::move(l), std::move(r));
    }
}
ExprP Parser::powExpr() {
    ExprP l = term();
    while (true) {
        auto t = next();
        if (!isOp(t, u"**")) {
            if (t) lexer_.PushToken(*t);
            return l;
        }
        // The right side is a term, which may begin with a minus, so 2 ** -1 needs no parentheses.
        ExprP r = term();
        missing(l, true);
        missing(r, false);
        l = bin(Expr::T::Bin, int(BinOp::Power), std::move(l), std::move(r));
    }
}
// Applies the suffixes from left to right, each wrapping the tree built so far: a.b(1)[2] becomes
// Index(Call(Attr(a, b), 1), 2).
ExprP Parser::term() {
    DepthGuard g(depth_);
    ExprP e = simpleTerm();
    if (!e) return e;
    while (true) {
        auto t = next();
        if (isOp(t, u".")) {
            auto n = next();
            if (!n || n->type != TokenType::Name) syntax("A name was expected");
            auto a = std::make_unique<Expr>(Expr::T::Attr);
            a->a = std::move(e);
            a->name = u8(n->Value);
            e = std::move(a);
        } else if (isSep(t, u"(")) {
            auto c = std::make_unique<Expr>(Expr::T::Call);
            c->a = std::move(e);
            args(*c);
            // args stops in front of the closing parenthesis, so an unfinished list is reported
            // here.
            expect(u")");
            e = std::move(c);
        } else if (isSep(t, u"[")) {
            e = index(std::move(e));
        } else {
            if (t) lexer_.PushToken(*t);
            return e;
        }
    }
}
// Returns null at the end of the text, or when the token cannot start a term. That token is put
// back, which callers rely on when they name it in an error.
ExprP Parser::simpleTerm() {
    auto t = next();
    if (!t) return nullptr;
    switch (t->type) {
        case TokenType::Name: {
            // A constant whose value is left unset is None.
            if (t->Value == u"None") return std::make_unique<Expr>(Expr::T::Const);
            auto e = std::make_unique<Expr>(t->Value == u"True" || t->Value == u"False" ? Expr::T::Const : Expr::T::Name);
            if (e->t == Expr::T::Const) e->value = Value::boolean(t->Value == u"True");
            else e->name = u8(t->Value);
            return e;
        }
        case TokenType::Integer: {
            // Digits of other scripts make a number token but no number.
            if (!asciiDigits(t->Value)) formatError();
            std::string d = u8(t->Value);
            std::int32_t v = 0;
            auto r = std::from_chars(d.data(), d.data() + d.size(), v);
            // The range is that of a positive 32-bit integer. A minus is a token of its own, so
            // 2147483648 is refused even with one in front.
            if (r.ec != std::errc()) raise("OverflowError", "value too large or too small for an int");
            auto e = std::make_unique<Expr>(Expr::T::Const);
            e->value = Value::int32(v);
            return e;
        }
        case TokenType::Real: {
            if (!asciiDigits(t->Value)) formatError();
            auto e = std::make_unique<Expr>(Expr::T::Const);
            e->value = Value::real(eng::text::parseDouble(u8(t->Value)).value_or(0));
            return e;
        }
        case TokenType::Boolean: {
            auto e = std::make_unique<Expr>(Expr::T::Const);
            e->value = Value::boolean(t->Value == u"true");
            return e;
        }
        case TokenType::String: {
            auto e = std::make_unique<Expr>(Expr::T::Const);
            e->value = Value::str(t->Value);
            return e;
        }
        case TokenType::Operator:
            if (t->Value == u"-") {
                // The operand is a whole term with its suffixes, so -a.b negates the attribute and
                // not a.
                ExprP x = term();
                missing(x, false);
                auto e = std::make_unique<Expr>(Expr::T::Neg);
                e->a = std::move(x);
                return e;
            }
            lexer_.PushToken(*t);
            return nullptr;
        case TokenType::Separator:
            if (t->Value == u"(") {
                bool trailing = false;
                auto items = exprList();
                auto c = next();
                if (isSep(c, u",")) trailing = true;  // "(1,)": a one-element tuple
                else if (c) lexer_.PushToken(*c);
                expect(u")");
                // One item without a trailing comma is only grouping: (a) is a itself, while (a,)
                // and () become read-only lists.
                if (items.size() == 1 && !trailing) return std::move(items[0]);
                auto e = std::make_unique<Expr>(Expr::T::List);
                e->readonly = true;
                e->items = std::move(items);
                return e;
            }
            if (t->Value == u"[") {
                auto e = std::make_unique<Expr>(Expr::T::List);
                e->items = exprList();
                auto c = next();
                // One trailing comma is dropped; any other token goes back for the check of the
                // bracket.
                if (!isSep(c, u",") && c) lexer_.PushToken(*c);
                expect(u"]");
                return e;
            }
            if (t->Value == u"{") {
                ExprP d = dict();
                expect(u"}");
                return d;
            }
            lexer_.PushToken(*t);
            return nullptr;
        default: lexer_.PushToken(*t); return nullptr;
    }
}
// The result is empty when no expression starts here, and the token is still there for the caller.
std::vector<ExprP> Parser::exprList() {
    std::vector<ExprP> out;
    ExprP e = orExpr();
    if (!e) return out;
    out.push_back(std::move(e));
    while (true) {
        auto t = next();
        if (!isSep(t, u",")) {
            if (t) lexer_.PushToken(*t);
            return out;
        }
        ExprP x = orExpr();
        // orExpr has already put back the token it could not use, so the comma pushed now comes
        // out first.
        if (!x) {
            // A trailing comma: the list ends (the caller sees the comma again).
            lexer_.PushToken(*t);
            return out;
        }
        out.push_back(std::move(x));
    }
}
void Parser::args(Expr& call) {
    bool named = false;
    std::vector<std::string> seen;
    while (true) {
        auto t = next();
        if (!t) return;
        if (isSep(t, u")")) {
            lexer_.PushToken(*t);
            return;
        }
        ExprP a;
        if (t->type == TokenType::Name) {
            auto eq = next();
            // A comparison such as f(a == 1) is not taken for a keyword, because "==" is a single
            // token.
            if (isOp(eq, u"=")) {
                a = std::make_unique<Expr>(Expr::T::Named);
                a->name = u8(t->Value);
                a->a = orExpr();
                if (!a->a) syntax("invalid syntax");
                for (auto& s : seen)
                    if (s == a->name) syntax("keyword argument repeated");
                seen.push_back(a->name);
                named = true;
            } else {
                // The later token goes back first, so the name is read again before it.
                if (eq) lexer_.PushToken(*eq);
                lexer_.PushToken(*t);
            }
        } else {
            lexer_.PushToken(*t);
        }
        if (!a) {
            a = orExpr();
            // The caller's check for the closing parenthesis then reports the token left over.
            if (!a) return;
            if (named) syntax("non-keyword arg after keyword arg");
        }
        call.items.push_back(std::move(a));
        auto c = next();
        if (!isSep(c, u",")) {
            if (c) lexer_.PushToken(*c);
            return;
        }
    }
}
// Handles a[i], a[i:j] with either bound left out, and a[], which is a slice without bounds. The
// target is moved into the one node that is built.
ExprP Parser::index(ExprP target) {
    auto t = next();
    auto slice = [&](ExprP b) {
        auto e = std::make_unique<Expr>(Expr::T::Slice);
        e->a = std::move(target);
        // Has to be read before the next line moves the expression away.
        e->hasBegin = b != nullptr;
        e->b = std::move(b);
        auto u = next();
        if (isSep(u, u"]")) {
            lexer_.PushToken(*u);
        } else {
            if (u) lexer_.PushToken(*u);
            e->c = orExpr();
            e->hasEnd = e->c != nullptr;
        }
        expect(u"]");
        return e;
    };
    if (isSep(t, u"]")) {
        auto e = std::make_unique<Expr>(Expr::T::Slice);
        e->a = std::move(target);
        return e;
    }
    if (isSep(t, u":")) return slice(nullptr);
    if (t) lexer_.PushToken(*t);
    ExprP i = orExpr();
    if (!i) syntax("Expected ']'");
    auto c = next();
    if (isSep(c, u":")) return slice(std::move(i));
    if (c) lexer_.PushToken(*c);
    expect(u"]");
    auto e = std::make_unique<Expr>(Expr::T::Index);
    e->a = std::move(target);
    e->b = std::move(i);
    return e;
}
// Keys and values go into two lists of equal length, paired by position. The closing brace is left
// for the caller, which also reports a text that ends early.
ExprP Parser::dict() {
    auto d = std::make_unique<Expr>(Expr::T::Dict);
    bool first = true;
    while (true) {
        auto t = next();
        if (!t) return d;
        if (isSep(t, u"}")) {
            lexer_.PushToken(*t);
            return d;
        }
        if (!first) {
            if (!isSep(t, u",")) syntax("Expected ','");
            auto u = next();
            if (isSep(u, u"}")) {  // trailing comma
                lexer_.PushToken(*u);
                return d;
            }
            if (u) lexer_.PushToken(*u);
        } else {
            lexer_.PushToken(*t);
        }
        first = false;
        ExprP k = orExpr();
        if (!k) syntax("invalid syntax");
        expect(u":");
        ExprP v = orExpr();
        if (!v) syntax("invalid syntax");
        d->items.push_back(std::move(k));
        d->values.push_back(std::move(v));
    }
}

// Removes a leading text statement from the body and returns it. Only a Block qualifies: a body
// that consists of nothing but the text is a single statement, so it stays in place and gives no
// doc string.
std::optional<std::string> takeDocString(Stmt& body) {
    if (body.t != Stmt::T::Block || body.list.empty()) return std::nullopt;
    Stmt& f = *body.list[0];
    if (f.t != Stmt::T::Expr || f.e1->t != Expr::T::Const || !f.e1->value.isStr()) return std::nullopt;
    std::string doc = toUtf8(f.e1->value);
    body.list.erase(body.list.begin());
    return doc;
}

}  // namespace Quenlet
