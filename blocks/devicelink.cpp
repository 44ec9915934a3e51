#include "blocks/devicelink.h"

#include <functional>
#include <map>
#include <typeinfo>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#ifdef VANTOR_HAS_PYTHON
#include "python/ipython.h"
#endif

namespace {

#ifdef VANTOR_HAS_PYTHON
// The device's Python runner in step mode.
class ipythonrunner : public blockrunner {
public:
    explicit ipythonrunner(ipython& p) : ref(&p) {}
    bool hasinterpreter() const override { return ref.get() && ref.get()->machine(); }
    void dropinterpreter() override {}  // the runner restarts its program in step mode itself
    void setprog(const std::string& prog) override {
        if (ipython* p = ref.get()) p->prog = prog;
    }
    int pythonprepare2(const std::string& owner) override {
        ipython* p = ref.get();
        return p ? p->pythonprepare2(owner) : -1;
    }
    bool pythonstep() override {
        ipython* p = ref.get();
        return p && p->pythonstep();
    }
    eng::Ref<ipython> ref;
};
#endif

std::map<const msystem*, std::unique_ptr<msystemdevice>>& adapters() {
    static std::map<const msystem*, std::unique_ptr<msystemdevice>> a;
    return a;
}

// What a component's kind is for the device list, found once per kind: a walk of the world asks it of
// every component, and the casts (by name) were most of a large scene's load.
struct kindinfo {
    const std::type_info* type;
    bool device, system;
};
const kindinfo& kindof(eng::Component& c) {
    thread_local std::vector<kindinfo> kinds;
    const std::type_info* t = &typeid(c);
    for (const kindinfo& k : kinds)
        if (k.type == t) return k;
    kinds.push_back({t, dynamic_cast<blockdevice*>(&c) != nullptr, dynamic_cast<msystem*>(&c) != nullptr});
    return kinds.back();
}

blockdevice* component(eng::Object& o, bool& system) {
    for (eng::Component* c : o.components()) {
        const kindinfo& k = kindof(*c);
        system = system || k.system;
        if (k.device && !c->destroying())
            if (auto* d = dynamic_cast<blockdevice*>(c)) return d;
    }
    return nullptr;
}

msystemdevice* adapter(msystem& m) {
    auto& a = adapters();
    auto it = a.find(&m);
    // A device made where a destroyed one lived gets a new adapter.
    if (it != a.end() && it->second->ref.get() == &m) return it->second.get();
    // Those of destroyed devices go once the map has doubled since the last sweep: sweeping for every new
    // device made a scene's load grow with the square of its devices.
    static std::size_t swept = 0;
    if (a.size() >= 2 * swept + 16) {
        for (auto i = a.begin(); i != a.end();)
            i = i->second->ref.get() ? std::next(i) : a.erase(i);
        swept = a.size();
    }
    auto d = std::make_unique<msystemdevice>(m);
    msystemdevice* p = d.get();
    a[&m] = std::move(d);
    return p;
}

}  // namespace

blockrunner* msystemdevice::runner() {
#ifdef VANTOR_HAS_PYTHON
    ipython* p = m_->object().get<ipython>();
    if (!p) return nullptr;
    auto* r = static_cast<ipythonrunner*>(runner_.get());
    if (!r || r->ref.get() != p) {
        runner_ = std::make_unique<ipythonrunner>(*p);
        r = static_cast<ipythonrunner*>(runner_.get());
    }
    return r;
#else
    return nullptr;
#endif
}

std::vector<std::string> msystemdevice::interfaceprograms() {
    // Found by their registered kind: the part lives in a folder that builds on this one.
    std::vector<std::string> out;
    eng::Object& top = m_->object();
    if (!top.activeInHierarchy()) return out;
    std::function<void(eng::Object&)> visit = [&](eng::Object& o) {
        if (o.destroying() || !o.activeSelf()) return;
        for (eng::Component* c : o.components()) {
            if (c->destroying() || !c->enabled()) continue;
            const eng::reflect::Type* t = c->reflectType();
            if (!t || t->fullName != "scratchinterface") continue;
            const eng::reflect::Member* f = t->member("scratchblockname");
            if (!f || !f->get) continue;
            std::any v = f->get(c);
            if (const auto* text = std::any_cast<std::string>(&v); text && !text->empty()) out.push_back(*text);
        }
        for (eng::Object* ch : o.children()) visit(*ch);
    };
    visit(top);
    return out;
}

namespace devicelink {

std::unique_ptr<blockrunner> runnerof(eng::Object& o) {
#ifdef VANTOR_HAS_PYTHON
    if (ipython* p = o.get<ipython>()) return std::make_unique<ipythonrunner>(*p);
#else
    (void)o;
#endif
    return nullptr;
}

namespace {
// of(o), and where the device is an msystem's adapter, that msystem.
blockdevice* find(eng::Object* o, msystem*& system) {
    system = nullptr;
    if (!o) return nullptr;
    bool has = false;
    if (blockdevice* d = component(*o, has)) return d;
    if (!has) return nullptr;
    if (msystem* m = o->get<msystem>()) {
        system = m;
        return adapter(*m);
    }
    return nullptr;
}
}  // namespace

blockdevice* of(eng::Object* o) {
    msystem* m;
    return find(o, m);
}

namespace {
// The last walk's devices, kept while the tree and the device components stay as they were: every
// programmable device's palette lists every device, and walking the world for each one made a scene's
// load grow with the square of its devices. The tree's change count covers objects made, moved,
// destroyed and components destroyed; the world's per-type lists cover components added.
class devicelist : public eng::Service {
public:
    explicit devicelist(eng::World&) {}
    const std::vector<blockdevice*>& get(eng::World& w) {
        const std::uint64_t changes = w.hierarchyChanges();
        if (built_ && changes == changes_) {
            std::vector<msystem*> systems = w.allOfType<msystem>();
            std::vector<blockdevice*> components = w.allOfType<blockdevice>();
            if (systems == systems_ && components == components_) return list_;
            systems_ = std::move(systems);
            components_ = std::move(components);
        } else {
            // Changed: the per-type lists are asked again only when the tree stays still.
            systems_.clear();
            components_.clear();
        }
        list_.clear();
        names_.clear();
        for (eng::Object* root : w.roots())
            root->walk([&](eng::Object& o) {
                msystem* m;
                if (blockdevice* d = find(&o, m)) {
                    list_.push_back(d);
                    names_.push_back(m ? &m->displayname : nullptr);
                }
                return true;
            });
        changes_ = changes;
        built_ = true;
        return list_;
    }
    // Where list_[k] is an msystem's adapter, that msystem's name (what its displayname() answers).
    const std::vector<const std::string*>& names() const { return names_; }

private:
    std::vector<blockdevice*> list_;
    std::vector<const std::string*> names_;
    std::vector<msystem*> systems_;
    std::vector<blockdevice*> components_;
    std::uint64_t changes_ = 0;
    bool built_ = false;
};
}  // namespace

std::vector<blockdevice*> all(eng::World& w) { return w.service<devicelist>().get(w); }

std::vector<const std::string*> namesof(eng::World& w) {
    devicelist& l = w.service<devicelist>();
    l.get(w);
    return l.names();
}

bool samenames(eng::World& w, const std::vector<std::string>& names) {
    devicelist& l = w.service<devicelist>();
    const std::vector<blockdevice*>& devices = l.get(w);
    if (devices.size() != names.size()) return false;
    const std::vector<const std::string*>& refs = l.names();
    for (std::size_t k = 0; k < devices.size(); ++k)
        if (refs[k] ? *refs[k] != names[k] : devices[k]->displayname() != names[k]) return false;
    return true;
}

}  // namespace devicelink
