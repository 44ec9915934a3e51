#pragma once
// scratchinterface: a part whose Python program (written with the device-definition built-ins) defines
// the device's own block categories and blocks. The fields below are those the device stub and the block
// VM read; the part's behaviour comes with the rest of the class.
#include <string>
#include <vector>

#include "core/msubsystem.h"
#include "deviceeditor/props.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

class scratchinterface : public eng::Component {
public:
    std::vector<::props::prop> props;
    eng::Ref<eng::Component> IPYforscratckblock;  // the ipython that runs the program; unset: the part's own
    eng::Ref<msubsystem> mbs;
    std::string scratchblockname;  // the interface program; empty: the part defines nothing

    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override { return eng::reflect::Registry::global().of<scratchinterface>(); }
    static void registertypes() {
        static bool done = false;
        if (done) return;
        done = true;
        eng::reflect::define<scratchinterface>("scratchinterface", eng::reflect::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("IPYforscratckblock", &scratchinterface::IPYforscratckblock)
            .field("mbs", &scratchinterface::mbs)
            .field("scratchblockname", &scratchinterface::scratchblockname);
    }
};
