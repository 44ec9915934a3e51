#pragma once
// connection: a connection point. A cable starts and ends on the object that carries a connection part as
// a direct child; circuit diagrams bind their virtual links to such objects by the part's name. The part
// has no block or program function of its own; it takes part in the stub's calls so its ids follow the
// others'.
#include <string>
#include <utility>

#include "components/partscaffold.h"
#include "components/substub.h"
#include "python/ifunction.h"

class connection : public eng::Component, public stubpart, public Quenlet::Language::IFunction {
public:
    PARTSCAFFOLD_MEMBERS

    static const std::vector<std::string>& savedtypes();  // the five kinds the stream writes

    // Cable end test: the first active connection in o's subtree (o, then depth first) has o as parent.
    static bool iscableend(eng::Object& o);
    // Diagram binding: the parent of the last active connection under root, in hierarchy order, whose
    // subdevicename equals name (ordinal, case-sensitive); nullptr when none.
    static eng::Object* bindlink(eng::Object& root, const std::string& name);
    // Saved cable end of an object: the name of its connection part and that part's index among the
    // device's connections in hierarchy order; {"", -1} when o is no cable end.
    static std::pair<std::string, std::int32_t> savedend(eng::Object& o);
    // The object a saved cable end names in a device (the index decides; the name must agree); nullptr
    // when none.
    static eng::Object* findend(eng::Object& root, const std::string& name, std::int32_t index);

    void linkstub(substub& s) override;
    std::optional<Quenlet::Value> Apply(const std::string&, Quenlet::Machine&, Quenlet::Scope*, Quenlet::Args*,
                                        Quenlet::Kwargs*) override {
        return std::nullopt;
    }
    void start() override;
    void update() override { partscaffold::linkframe(*this); }
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
