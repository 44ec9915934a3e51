#pragma once
// Member accessors the interface kinds' reflection shares (controls here, widgets in engine/widgets).
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/events.h"

namespace eng::ui::reflecthelpers {

// A pointer member to another component, travelling as a reference.
template <class C, class P>
auto refGet(P* C::*f) {
    return [f](const C& c) { return Ref<Component>(c.*f); };
}
template <class C, class P>
auto refSet(P* C::*f) {
    return [f](C& c, const Ref<Component>& r) { c.*f = dynamic_cast<P*>(r.get()); };
}

// An event's authored entries as a member (code-added listeners are not members). Read entries remember
// where they were read, so writing them into a copy retargets those aiming inside the copied tree.
template <class C, class E>
auto eventGet(E C::*e) {
    return [e](const C& c) {
        auto v = (c.*e).authored;
        for (auto& a : v) a.readFrom = Ref<Component>(const_cast<C*>(&c));
        return v;
    };
}
template <class C, class E>
auto eventSet(E C::*e) {
    return [e](C& c, const std::vector<AuthoredCall>& v) {
        auto calls = v;
        retargetAuthored(calls, c);
        (c.*e).authored = std::move(calls);
    };
}

}  // namespace eng::ui::reflecthelpers
