/*
 * Finds the objects that cables and diagram links attach to, and turns a cable end into a name and
 * an index that can be resolved again later. The searches share one convention: the attachment
 * object is the parent of the object carrying the connection, and the name comes from the
 * misubdevice beside it. savedend and findend must walk the connections in the same order, since
 * the index is a position in that walk. The rest joins the part to the stub's calls, mostly with
 * empty handlers.
 */
#include "components/connection.h"

#include "engine/core/reflect.h"

const std::vector<std::string>& connection::savedtypes() {
    static const std::vector<std::string> v = partscaffold::savelist({"connection"});
    return v;
}

// Looks at the first connection found and no further. If o itself carries one, that one is found
// first, its parent is not o, and the answer is false even when a direct child has a connection
// too.
bool connection::iscableend(eng::Object& o) {
    auto* c = o.getInChildren<connection>();
    return c && c->object().parent() == &o;
}

eng::Object* connection::bindlink(eng::Object& root, const std::string& name) {
    eng::Object* found = nullptr;
    // The loop runs on after a match, so among connections of the same name the last one wins.
    for (connection* c : root.getAllInChildren<connection>()) {
        auto* d = c->object().get<misubdevice>();
        if (c->object().parent() && d && d->subdevicename == name) found = c->object().parent();
    }
    return found;
}

std::pair<std::string, std::int32_t> connection::savedend(eng::Object& o) {
    if (!iscableend(o)) return {"", -1};
    connection* mine = o.getInChildren<connection>();
    eng::Object* root = o.root();
    std::int32_t i = 0;
    // Counts every connection under the root, whatever its name. With parts named A, B, B, the
    // last one gives {"B", 2}.
    for (connection* c : root->getAllInChildren<connection>()) {
        if (c == mine) {
            auto* d = c->object().get<misubdevice>();
            return {d ? d->subdevicename : std::string(), i};
        }
        ++i;
    }
    return {"", -1};
}

eng::Object* connection::findend(eng::Object& root, const std::string& name, std::int32_t index) {
    auto all = root.getAllInChildren<connection>();
    // The index may come from a save made when the device had more connections, so it is checked
    // before use.
    if (index < 0 || std::size_t(index) >= all.size()) return nullptr;
    connection* c = all[std::size_t(index)];
    auto* d = c->object().get<misubdevice>();
    // A missing misubdevice counts as an empty name, as in savedend, so such an end still
    // resolves. With A, B, B the pair {"B", 1} gives the first B's parent, while {"A", 1} gives
    // nullptr.
    if ((d ? d->subdevicename : std::string()) != name) return nullptr;
    return c->object().parent();
}

void connection::start() {
    props = {partscaffold::row(object(), eng::reflect::Registry::global().of<misubdevice>(), "subdevicename", "Nom",
                               "Name", 3, 0, -1)};
    componentstobesaved = savedtypes();
    partscaffold::start(*this);
    if (auto* m = mbs.get()) {
        eng::Ref<connection> self(this);
        m->_externspawned.add([self](std::string& err) -> std::int32_t {
            return self ? partscaffold::parentcheck(self->object(), err) : 0;
        });
        m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
        m->_externplay.add([] {});
    }
}

void connection::linkstub(substub& s) {
    if (!partscaffold::linkonce(*this, s)) return;
    eng::Ref<connection> self(this);
    // The connection answers the calls a part takes part in without acting on any of them.
    s.sexterncycle.add([](interpretor&, std::uint32_t, _iS&, std::int32_t&, std::int32_t, std::int32_t) {});
    s.sexternbvalue.add([](interpretor&, std::uint32_t, _iS&, bool&, std::uint32_t, std::uint32_t) {});
    s.sexternvalue.add([](interpretor&, std::uint32_t, _iS&, double&, std::uint32_t, std::uint32_t) {});
    // Keeps the current block id without advancing it, so the connection takes no id from the
    // parts that follow.
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string&) {
        if (self) self->scratchblockid = blkids;
    });
    s.sgetstartprog.add([](std::string&, const std::string&) {});
    s.saddpfunctions.add([self](Quenlet::Machine& m, const std::string&) {
        if (self) self->machine = &m;
    });
    s.simportloaded.add([self](std::int32_t pos) {
        // A position outside _importloaded is ignored instead of written past the end.
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([](std::vector<std::string>&, const std::string&) {});
    s.sgetrkeywords.add([](std::vector<ipython::keyword>&, const std::string&) {});
    for (auto* h : {&s.sexterntouis, &s.sexterntouis2, &s.sexternfromuis, &s.ssetauto, &s.ssetmanu}) h->add([] {});
}

const eng::reflect::Type* connection::reflectType() const { return eng::reflect::Registry::global().of<connection>(); }

void connection::registertypes() {
    auto b = eng::reflect::define<connection>("connection", eng::reflect::Kind::Component).base<eng::Component>().component();
    partscaffold::fields(b);
}
