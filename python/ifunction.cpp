/*
 * Turns a part's function names into global built-ins that forward to its Apply, with helpers that
 * read arguments through their plain text.
 */
#include "python/ifunction.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/text.h"
#include "python/value.h"
#include "python/vm.h"

namespace Quenlet::Language {

void bind(Machine& m, const std::string& fname, eng::Component& part) {
    eng::Ref<eng::Component> ref(&part);
    auto* b = new Builtin;
    b->name = fname;
    // Captures copies, since the built-in outlives this call and its reference parameters.
    b->fn = [ref, fname](CallCtx& ctx, Args& a, Kwargs& kw) -> Value {
        // Null both for a part that is gone and for one without IFunction.
        auto* f = dynamic_cast<IFunction*>(ref.get());
        if (!f) return Value();
        auto r = f->Apply(fname, ctx.machine, ctx.scope, a.empty() ? nullptr : &a, kw.empty() ? nullptr : &kw);
        return r ? *r : Value();
    };
    m.environment().vars.set(intern(fname), Value::object(b));
}

std::string argtext(const Value& v) { return plainText(v); }

double argnumber(const Value& v) {
    auto d = eng::text::parseDouble(plainText(v));
    if (!d || !std::isfinite(*d)) return 0;
    return *d;
}

}  // namespace Quenlet::Language
