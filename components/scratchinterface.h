#pragma once
// scratchinterface: a part whose Python program (written with the device-definition built-ins) defines
// the device's own block categories and blocks. The device stub runs it in definition mode to build the
// catalogue, the block VM runs it again for each of those blocks; the device editor edits it.
#include <string>
#include <vector>

#include "core/msubsystem.h"
#include "core/props.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

class scratchinterface : public eng::Component {
public:
    std::vector<::props::prop> props;
    eng::Ref<eng::Component> IPYforscratckblock;  // the ipython that runs the program; unset: the part's own
    eng::Ref<msubsystem> mbs;
    std::string scratchblockname;  // the interface program; empty: the part defines nothing

    // Set by the row's button; the device editor opens the interface editor and clears it.
    static inline bool pleaseopeninterfaceedit = false;
    static void edit() { pleaseopeninterfaceedit = true; }
    // The kinds the object stream saves with the part: the program and its runner travel with the device.
    static const std::vector<std::string>& savedtypes();

    // The virtual functions stay in this header (folders that only look the part up need no link to it);
    // the work is in scratchinterface.cpp.
    void start() override { startpart(); }
    void startpart();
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
            .field("scratchblockname", &scratchinterface::scratchblockname)
            .staticField("pleaseopeninterfaceedit", &scratchinterface::pleaseopeninterfaceedit)
            .staticMethod("edit", &scratchinterface::edit);
    }
};
