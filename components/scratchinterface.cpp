/*
 * Sets the part up at start: it builds the single property row, looks for the msubsystem on its
 * own object when none is assigned, and hooks the placement check and the property list into it.
 * Without an msubsystem the row exists but nothing is hooked.
 */
#include "components/scratchinterface.h"

#include "components/partscaffold.h"

namespace ps = partscaffold;

const std::vector<std::string>& scratchinterface::savedtypes() {
    static const std::vector<std::string> v{"misubdevice", "scratchinterface", "ipython"};
    return v;
}

void scratchinterface::startpart() {
    eng::Object& o = object();
    props = {ps::row(o, eng::reflect::Registry::global().of<scratchinterface>(), "scratchblockname",
                     "Editer l'interface", "Edit interface", 8, 0, 0)};
    ps::setlandsdef(o, savedtypes());
    if (!mbs) mbs = o.get<msubsystem>();
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<scratchinterface> self(this);
    // The callbacks outlive this call, so they hold a Ref and test it before use.
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::anyparentcheck(self->object(), err) : 0;
    });
    m->_externcoldstart.add([] {});
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
}
