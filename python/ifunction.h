#pragma once
// The call interface of parts and robots with program functions. A part binds a built-in under each of its
// names in a machine's global scope; a call of that name reaches the part's Apply. The built-in holds a
// liveness-checked handle, so a call after the part is gone gives None instead of reaching freed memory.
#include <optional>
#include <string>

#include "engine/core/handle.h"
#include "python/objects.h"

namespace eng {
class Component;
}

namespace Quenlet::Language {

class IFunction {
public:
    virtual ~IFunction() = default;
    // positional is null when the call has no argument at all, named is null without keywords. No value:
    // the call gives None. Errors raise through Quenlet::typeError.
    virtual std::optional<Value> Apply(const std::string& name, Machine& host, Scope* scope, Args* positional,
                                       Kwargs* named) = 0;
};

// Puts a built-in named fname in m's global scope that calls part's Apply (part implements IFunction).
void bind(Machine& m, const std::string& fname, eng::Component& part);

// Argument texts as the interpreter writes them (True/False, numbers in general form).
std::string argtext(const Value& v);
// The number an argument's text reads as (the "." decimal parser); 0 when it does not read as one, and
// for non-finite results, so nothing unreadable reaches a joint.
double argnumber(const Value& v);

}  // namespace Quenlet::Language
