#pragma once
// subledonecolor: a single-colour LED. Blocks and turnlight switch it on and off; lit, its material and
// its optional light beam take the LED colour, dark they are black.
#include "components/partscaffold.h"

class subledonecolor : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    eng::Color32 ledcolor{255, 0, 0, 255};
    bool stat = false;
    eng::Ref<eng::Component> led;  // the renderer whose material shows the state
    eng::Ref<eng::Component> vl;   // light beam, optional
    eng::Ref<eng::Component> TG;   // panel toggle
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();
    static const partscaffold::pyfunction& pyfn();
    void lit();
    void dark();
    void look() { stat ? lit() : dark(); }

    void linkstub(substub& s) override;
    void getstartprog(std::string& prelude, const std::string& module) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};

namespace ledlook {
// _Color and _EmissionColor of the renderer's material and the beam's colour.
void show(const eng::Ref<eng::Component>& led, const eng::Ref<eng::Component>& vl, eng::Color c, bool beam = true);
// The renderer and beam of the part's object when the fields are unset.
void find(eng::Object& o, eng::Ref<eng::Component>& led, eng::Ref<eng::Component>& vl);
// The start steps both LEDs share: scaffold, renderer and beam, then the spawned, coldstart and getprops
// handlers. Null without an msubsystem.
template <class P>
msubsystem* start(P& p) {
    partscaffold::start(p);
    find(p.object(), p.led, p.vl);
    auto* m = p.mbs.get();
    if (!m) return nullptr;
    eng::Ref<P> self(&p);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? partscaffold::parentcheck(self->object(), err) == 0
                          ? 0
                          : (err = partscaffold::tr("Une led doit avoir un objet parent"), -1)
                    : 0;
    });
    m->_externcoldstart.add([] {});
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    return m;
}
// The second of exactly two children goes when it is no part (a part the user attached stays).
void dropsecondchild(eng::Object& o);
}  // namespace ledlook
