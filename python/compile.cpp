// Syntax tree -> step code. The Yields placed here are the pauses of the statement model: a statement
// pauses once after its work, a loop once before each run of its body, a block once when it ends.
#include "python/vm.h"

namespace Quenlet {

namespace {

class Compiler {
public:
    explicit Compiler(Code& c) : c_(c) {}
    void stmt(const Stmt& s);
    void expr(const Expr& e);
    int emit(Op op, int a = 0, int b = 0) {
        Ins in;
        in.op = op;
        in.a = a;
        in.b = b;
        c_.ins.push_back(in);
        return int(c_.ins.size()) - 1;
    }
    Ins& at(int i) { return c_.ins[std::size_t(i)]; }
    // A constant or bare name as an operand an instruction carries (see Ins); 0 for any other expression.
    int operand(const Expr& e) {
        if (e.t == Expr::T::Const) return constant(e.value) + 1;
        if (e.t == Expr::T::Name) return -(intern(e.name) + 1);
        return 0;
    }
    static bool simple(const Expr& e) { return e.t == Expr::T::Const || e.t == Expr::T::Name; }
    // An operation of two operands: each constant or bare name is carried, the others pushed first. A left
    // operand is carried only with its right one, so the operands are still read in source order.
    int withOperands(Op op, int a, const Expr& left, const Expr& right) {
        int l = 0;
        if (simple(left) && simple(right)) l = operand(left);
        else expr(left);
        int r = simple(right) ? operand(right) : (expr(right), 0);
        int i = emit(op, a, r);
        at(i).c = l;
        return i;
    }
    // A branch taken when the test is false; a comparison and its branch are one instruction.
    int test(const Expr& e) {
        if (e.t == Expr::T::Cmp) {
            int i = withOperands(Op::CmpJump, 0, *e.a, *e.b);
            at(i).x = std::uint8_t(e.op);
            return i;
        }
        expr(e);
        return emit(Op::JumpIfFalse);
    }
    int here() const { return int(c_.ins.size()); }
    void patch(int at, int target) { c_.ins[std::size_t(at)].a = target; }
    int constant(Value v) {
        c_.consts.push_back(std::move(v));
        return int(c_.consts.size()) - 1;
    }

private:
    Code& c_;
};

std::shared_ptr<const Code> compileBody(const Stmt* body) {
    auto code = std::make_shared<Code>();
    Compiler k(*code);
    if (body) k.stmt(*body);
    k.emit(Op::End);
    return code;
}

void Compiler::expr(const Expr& e) {
    switch (e.t) {
        case Expr::T::Const: emit(Op::Const, constant(e.value)); break;
        case Expr::T::Name: emit(Op::Name, intern(e.name)); break;
        case Expr::T::Attr:
            expr(*e.a);
            emit(Op::Attr, intern(e.name));
            break;
        case Expr::T::Bin: at(withOperands(Op::Bin, 0, *e.a, *e.b)).x = std::uint8_t(e.op); break;
        case Expr::T::Cmp: withOperands(Op::Cmp, e.op, *e.a, *e.b); break;
        case Expr::T::And:
        case Expr::T::Or: {
            expr(*e.a);
            int j = emit(e.t == Expr::T::And ? Op::AndJump : Op::OrJump);
            expr(*e.b);
            emit(Op::ToBool);
            patch(j, here());
            break;
        }
        case Expr::T::Not:
            expr(*e.a);
            emit(Op::Not);
            break;
        case Expr::T::Neg:
            expr(*e.a);
            emit(Op::Neg);
            break;
        case Expr::T::Named: expr(*e.a); break;
        case Expr::T::Call: {
            // Arguments first, in source order, then the target.
            CallSite cs;
            for (auto& a : e.items) {
                expr(*a);
                if (a->t == Expr::T::Named) cs.kw.push_back(intern(a->name));
                else ++cs.npos;
            }
            // The target (the receiver of a method) comes last: a constant or bare name is carried.
            const Expr& target = e.a->t == Expr::T::Attr ? *e.a->a : *e.a;
            int t = operand(target);
            if (!t) expr(target);
            if (e.a->t == Expr::T::Attr) {
                cs.attr = intern(e.a->name);
                cs.name = e.a->name;
                c_.calls.push_back(std::move(cs));
                at(emit(Op::CallMethod, int(c_.calls.size()) - 1)).c = t;
            } else {
                cs.name = e.a->t == Expr::T::Name ? e.a->name : "";
                c_.calls.push_back(std::move(cs));
                at(emit(Op::Call, int(c_.calls.size()) - 1)).c = t;
            }
            break;
        }
        case Expr::T::List:
            for (auto& a : e.items) expr(*a);
            emit(Op::MakeList, int(e.items.size()), e.readonly ? 1 : 0);
            break;
        case Expr::T::Dict:
            for (std::size_t i = 0; i < e.items.size(); ++i) {
                expr(*e.items[i]);
                expr(*e.values[i]);
            }
            emit(Op::MakeDict, int(e.items.size()));
            break;
        case Expr::T::Index: withOperands(Op::Index, 0, *e.a, *e.b); break;
        case Expr::T::Slice:
            expr(*e.a);
            if (e.b) expr(*e.b);
            else emit(Op::Const, constant(Value()));
            if (e.c) expr(*e.c);
            else emit(Op::Const, constant(Value()));
            emit(Op::Slice, e.hasBegin ? 1 : 0, e.hasEnd ? 1 : 0);
            break;
    }
}

void Compiler::stmt(const Stmt& s) {
    switch (s.t) {
        case Stmt::T::Block: {
            std::vector<int> exits;
            for (std::size_t i = 0; i < s.list.size(); ++i) {
                stmt(*s.list[i]);
                if (i + 1 < s.list.size()) exits.push_back(emit(Op::CheckFlags));
            }
            for (int j : exits) patch(j, here());
            emit(Op::Yield);
            break;
        }
        case Stmt::T::Expr:
            emit(Op::Line, s.line);
            expr(*s.e1);
            emit(Op::ExprEnd);
            emit(Op::Yield);
            break;
        case Stmt::T::Set:
            if (s.e1->t == Expr::T::Bin && simple(*s.e1->a) && simple(*s.e1->b)) {
                // x = a + b of constants and names: the line mark, the operation and the store are one.
                int i = withOperands(Op::Bin, intern(s.name) + 1, *s.e1->a, *s.e1->b);
                at(i).x = std::uint8_t(s.e1->op);
                at(i).d = s.line + 1;
                emit(Op::Yield);
                break;
            }
            emit(Op::Line, s.line);
            expr(*s.e1);
            emit(Op::Store, intern(s.name));
            emit(Op::Yield);
            break;
        case Stmt::T::SetAttr:
            expr(*s.e2);
            expr(*s.e1);
            emit(Op::Line, s.line);
            emit(Op::StoreAttr, intern(s.name));
            emit(Op::Yield);
            break;
        case Stmt::T::SetIndex: {
            // Container, index, value in that order; carried operands only as the last ones read.
            bool v = simple(*s.e1), k = v && simple(*s.e3), t = k && simple(*s.e2);
            if (!t) emit(Op::Line, s.line);  // else the store does the line mark
            int ct = t ? operand(*s.e2) : (expr(*s.e2), 0);
            int ck = k ? operand(*s.e3) : (expr(*s.e3), 0);
            int cv = v ? operand(*s.e1) : (expr(*s.e1), 0);
            int i = emit(Op::StoreIndex, cv, ck);
            at(i).c = ct;
            if (t) at(i).d = s.line + 1;
            emit(Op::Yield);
            break;
        }
        case Stmt::T::If: {
            // The test, then the statement's line mark, then the branch: one instruction does the last two.
            int jf = test(*s.e1);
            at(jf).d = s.line + 1;
            stmt(*s.body);
            if (s.orelse) {
                int j = emit(Op::Jump);
                patch(jf, here());
                stmt(*s.orelse);
                patch(j, here());
            } else {
                patch(jf, here());
            }
            emit(Op::Yield);
            break;
        }
        case Stmt::T::While: {
            emit(Op::Line, s.line);
            int again = here();
            int jf = test(*s.e1);
            emit(Op::Yield);
            stmt(*s.body);
            int lc = emit(Op::LoopCheck);
            at(lc).c = again + 1;  // and back to the test
            patch(jf, here());
            c_.ins[std::size_t(lc)].a = here();
            c_.ins[std::size_t(lc)].b = here();
            emit(Op::Yield);
            break;
        }
        case Stmt::T::For: {
            emit(Op::Line, s.line);
            expr(*s.e1);
            emit(Op::GetIter);
            int loop = here();
            int fn = emit(Op::ForNext);
            emit(Op::Yield);
            emit(Op::Store, intern(s.name));
            stmt(*s.body);
            int lc = emit(Op::LoopCheck);
            at(lc).c = loop + 1;
            patch(fn, here());
            c_.ins[std::size_t(lc)].a = here();
            emit(Op::PopIter);
            emit(Op::Yield);
            int over = emit(Op::Jump);
            int noYield = emit(Op::PopIter);  // a return ends the loop without its done pause
            c_.ins[std::size_t(lc)].b = noYield;
            patch(over, here());
            break;
        }
        case Stmt::T::Break:
            emit(Op::Line, s.line);
            emit(Op::SetBreak);
            emit(Op::Yield);
            break;
        case Stmt::T::Continue:
            emit(Op::Line, s.line);
            emit(Op::SetContinue);
            emit(Op::Yield);
            break;
        case Stmt::T::Pass:
            emit(Op::Line, s.line);
            emit(Op::Yield);
            break;
        case Stmt::T::Return:
            emit(Op::Line, s.line);
            if (s.e1) expr(*s.e1);
            else emit(Op::Const, constant(Value()));
            emit(Op::SetReturn);
            emit(Op::Yield);
            break;
        case Stmt::T::Try: {
            emit(Op::Line, s.line);
            stmt(*s.body);
            if (s.orelse) {
                c_.subs.push_back(compileBody(s.orelse.get()));
                emit(Op::Spawn, int(c_.subs.size()) - 1);
            }
            break;
        }
        case Stmt::T::Def: {
            emit(Op::Line, s.line);
            FuncTpl f;
            f.name = s.name;
            for (auto& p : s.params) {
                Param q;
                q.name = intern(p.name);
                q.isList = p.isList;
                q.hasDefault = p.def != nullptr;
                if (p.def) expr(*p.def);
                f.params.push_back(q);
            }
            f.body = compileBody(s.body.get());
            f.doc = s.doc;
            c_.funcs.push_back(std::move(f));
            emit(Op::Def, int(c_.funcs.size()) - 1, intern(s.name));
            emit(Op::Yield);
            break;
        }
        case Stmt::T::Class: {
            emit(Op::Line, s.line);
            for (auto& b : s.bases) expr(*b);
            ClassTpl k;
            k.name = s.name;
            k.nbases = int(s.bases.size());
            k.body = compileBody(s.body.get());
            k.doc = s.doc;
            c_.classes.push_back(std::move(k));
            emit(Op::Class, int(c_.classes.size()) - 1);
            emit(Op::Store, intern(s.name));
            emit(Op::Yield);
            break;
        }
        case Stmt::T::Import:
        case Stmt::T::ImportFrom: {
            emit(Op::Line, s.line);
            ImportSpec spec;
            spec.module = s.name;
            spec.names = s.names;
            spec.star = s.star;
            spec.bind = intern(s.name.substr(0, s.name.find('.')));
            c_.imports.push_back(std::move(spec));
            emit(s.t == Stmt::T::Import ? Op::Import : Op::ImportFrom, int(c_.imports.size()) - 1);
            emit(Op::Yield);
            break;
        }
    }
}

}  // namespace

std::shared_ptr<const Code> compileProgram(const Stmt* program) {
    // Doc strings of def and class bodies were taken out by the parser's callers.
    return compileBody(program);
}

std::shared_ptr<const Code> compileExpression(const Expr& e) {
    auto code = std::make_shared<Code>();
    Compiler k(*code);
    k.expr(e);
    k.emit(Op::EvalEnd);
    return code;
}

}  // namespace Quenlet
