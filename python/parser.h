#pragma once
// Lexer and parser of the dialect. Texts are read as UTF-16 units, so positions count units.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "python/ast.h"

namespace Quenlet {

enum class TokenType { Name, Integer, Real, Boolean, String, Operator, Separator, EndOfLine };

struct Token {
    std::u16string Value;
    int pos = 0;
    int line = 0;
    TokenType type = TokenType::Name;
};

class Lexer {
public:
    explicit Lexer(std::u16string text, bool remember = true);
    std::optional<Token> NextToken();
    void PushToken(Token t) { tokenStack_.push_back(std::move(t)); }
    int NextIndent();
    void PushIndent(int n) { lastIndent = n; }
    int lastIndent = -1;
    // The error statics take the token's place (only for the remembered text).
    void mark(const Token& t);

    // Statics the error displays cut their context from: the text of the last compile, and where the
    // last re-read token stood.
    static inline std::u16string tobecompiled;
    static inline int gerrpos = -1;
    static inline int gerrline = 0;

private:
    int NextSimpleChar();
    int NextChar();
    void PushChar(int c) { lastChars_.push_back(c); }
    int NextCharSkipBlanks();
    void exponentCheck(const std::u16string& digits, int c);
    Token make(TokenType t, std::u16string v);
    std::u16string text_;
    std::size_t at_ = 0;
    std::vector<int> lastChars_;
    std::vector<Token> tokenStack_;
    int gline_ = 0, gpos_ = 0, lgpos_ = 0;
    bool remember_ = true;
};

class Parser {
public:
    explicit Parser(std::u16string text, bool remember = true) : lexer_(std::move(text), remember) {}
    // The whole program (or an exec text): a block, one statement, or null when there is none.
    StmtP CompileCommandList();
    // One full expression (eval); null for an empty text.
    ExprP CompileExpressionOnly();

    // Where the bilingual reports of some syntax errors go (text already in the interface language).
    static inline std::function<void(const std::string&)> report;

private:
    StmtP compileList();
    StmtP compileCommand(bool& empty);
    StmtP compileSimple(bool& empty);
    StmtP compileSuite();
    StmtP compileNested(int n);
    StmtP compileIf(const Token& kw);
    void skipEmptyLines();
    void endOfCommand();
    bool peekEnd();
    ExprP orExpr();
    ExprP andExpr();
    ExprP notExpr();
    ExprP cmpExpr();
    ExprP addExpr();
    ExprP mulExpr();
    ExprP powExpr();
    ExprP term();
    ExprP simpleTerm();
    std::vector<ExprP> exprList();
    void args(Expr& call);
    ExprP index(ExprP target);
    ExprP dict();
    void expect(const char16_t* sep);
    // Each token taken marks the error position: a syntax error then points at the token it is about.
    std::optional<Token> next() {
        auto t = lexer_.NextToken();
        if (t) lexer_.mark(*t);
        return t;
    }
    bool isSep(const std::optional<Token>& t, const char16_t* s) const;
    bool isOp(const std::optional<Token>& t, const char16_t* s) const;
    bool isName(const std::optional<Token>& t, const char16_t* s) const;
    [[noreturn]] void fail(const char* fr, const char* en, const std::string& msg);
    [[noreturn]] void unexpected(const Token& t);
    void missing(ExprP& e, bool left);

    Lexer lexer_;
    int indent_ = 0;
    bool lastSemi_ = false;
    int depth_ = 0;
};

std::string reportText(const char* fr, const char* en);  // by language::newlang; "" in other languages
// Turns a block body's leading text constant into its doc string (removed from the body).
std::optional<std::string> takeDocString(Stmt& body);

}  // namespace Quenlet
