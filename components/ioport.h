#pragma once
// ioport: a general-purpose port of a device. Its flags say which of a boolean and a numerical input and
// output it offers; blocks and program functions exist for the offered ones only. `mode` 0 reads the port
// (inputs), 1 drives it (outputs); a port offering outputs but no input starts every run in mode 1.
#include "components/partscaffold.h"

class ioport : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    bool _di = true, _do = true, _ai = false, _ao = false, _elec = false;
    std::int32_t mode = 0;
    std::int32_t stat = 0;
    PARTSCAFFOLD_MEMBERS
    std::vector<std::string> fnames, fnames2;  // bound and dotted names per offered function (not streamed)
    eng::Ref<eng::Component> _do_, _di_;       // toggles
    eng::Ref<eng::Component> _ao_;             // scroll bar
    eng::Ref<eng::Component> _aotxt_;
    eng::Ref<eng::Component> _ai_;             // slider
    eng::Ref<eng::Component> _aitxt_;

    enum fn { fset, fsetmode, fget, fsetval, fgetval, fcount };
    bool both() const { return (_di || _ai) && (_do || _ao); }
    bool offers(fn f) const;
    // Block id of an offered function (consecutive from scratchblockid in offer order); -1 when not offered.
    std::int64_t blockid(fn f) const;

    void linkstub(substub& s) override;
    void getstartprog(std::string& prelude, const std::string& module) override;
    std::optional<Quenlet::Value> Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                        Quenlet::Args* positional, Quenlet::Kwargs* named) override;
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();

private:
    void touis();
    void fromuis();
};
