#pragma once
// The two small components of the administration tables: dataref names the cell it sits on (column and
// line), buts the buttons of a line's button cell. Lines are copied from templates, so a handler finds
// its line through the dataref of the element it was called from.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

class dataref : public eng::Component {
public:
    std::int32_t col = 0;   // 0-5 the cells, 6 the button cell (groups: 0-3, 4)
    std::int32_t line = 0;  // 0 the first line
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override {
        static bool done = false;
        if (!done) {
            done = true;
            eng::reflect::define<dataref>("dataref", eng::reflect::Kind::Component)
                .base<eng::Component>()
                .component()
                .field("col", &dataref::col)
                .field("line", &dataref::line);
        }
        return eng::reflect::Registry::global().of<dataref>();
    }
};

class buts : public eng::Component {
public:
    eng::Ref<eng::Object> val, del;  // validate (or open) and delete
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override {
        static bool done = false;
        if (!done) {
            done = true;
            eng::reflect::define<buts>("buts", eng::reflect::Kind::Component)
                .base<eng::Component>()
                .component()
                .field("val", &buts::val)
                .field("del", &buts::del);
        }
        return eng::reflect::Registry::global().of<buts>();
    }
};
