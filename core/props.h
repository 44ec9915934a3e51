#pragma once
// props: the property inspector. Parts describe their inspector rows with props::prop records, handed out
// through msubsystem's row hook; the inspector panel itself comes with the device editor.
#include <cstdint>
#include <string>

#include "engine/core/handle.h"

namespace eng::reflect {
class Type;
}

class props {
public:
    // One inspector row (fields in the order parts fill them).
    struct prop {
        eng::Ref<eng::Object> go;                 // the object whose component is edited
        const eng::reflect::Type* type = nullptr;  // the edited component kind; also the row's group
        std::string propertyname;                  // exact member name: properties first, then fields
        std::string fieldname;                     // unused by the inspector
        std::string name_fr;                       // label in French
        std::string name_en;                       // label in every other language
        std::int32_t prefabindex = 0;              // row template index
        std::uint32_t special = 0;                 // display and edit flags (1 scale, 2 size, 8 axis)
        std::int32_t linkedpropindex = -1;         // -1 none
        std::string options;                       // drop-down items separated by ";"
    };
};
