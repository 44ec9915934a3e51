#pragma once
// Syntax tree of the dialect, built by the parser; the compiler turns it into step code and the C text
// writer walks it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "python/value.h"

namespace Quenlet {

enum class BinOp { Add, Subtract, Multiply, Divide, Power };

struct Expr {
    enum class T { Const, Name, Attr, Bin, And, Or, Cmp, Not, Neg, Call, Named, List, Dict, Index, Slice };
    T t;
    int line = 0;
    Value value;          // Const
    std::string name;     // Name, Attr, Named
    int op = 0;           // Bin: BinOp, Cmp: CmpOp
    bool readonly = false;
    std::unique_ptr<Expr> a, b, c;            // operands; Index: a[b]; Slice: a[b:c]
    std::vector<std::unique_ptr<Expr>> items;  // List, Call arguments, Dict keys
    std::vector<std::unique_ptr<Expr>> values; // Dict values
    bool hasBegin = false, hasEnd = false;     // Slice
    explicit Expr(T k) : t(k) {}
};
using ExprP = std::unique_ptr<Expr>;

struct ParamDecl {
    std::string name;
    ExprP def;
    bool isList = false;
};

struct Stmt {
    enum class T { Block, Expr, Set, SetAttr, SetIndex, If, While, For, Break, Continue, Pass, Return, Try, Def,
                   Class, Import, ImportFrom };
    T t;
    int line = 0;
    std::string name;                        // Set target, attribute, loop variable, def/class name, module
    ExprP e1, e2, e3;                        // expression, target, index
    std::unique_ptr<Stmt> body, orelse;      // If then/else, loops, Try body/finally, Def/Class body
    std::vector<std::unique_ptr<Stmt>> list; // Block
    std::vector<ParamDecl> params;
    std::vector<ExprP> bases;
    std::vector<std::string> names;          // ImportFrom names; empty with star
    bool star = false;
    std::optional<std::string> doc;          // Def, Class
    explicit Stmt(T k) : t(k) {}
};
using StmtP = std::unique_ptr<Stmt>;

}  // namespace Quenlet
