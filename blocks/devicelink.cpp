#include "blocks/devicelink.h"

#include <functional>
#include <map>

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

blockdevice* component(eng::Object& o) {
    for (eng::Component* c : o.components())
        if (!c->destroying())
            if (auto* d = dynamic_cast<blockdevice*>(c)) return d;
    return nullptr;
}

msystemdevice* adapter(msystem& m) {
    auto& a = adapters();
    auto it = a.find(&m);
    // A device made where a destroyed one lived gets a new adapter.
    if (it != a.end() && it->second->ref.get() == &m) return it->second.get();
    for (auto i = a.begin(); i != a.end();)
        i = i->second->ref.get() ? std::next(i) : a.erase(i);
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

blockdevice* of(eng::Object* o) {
    if (!o) return nullptr;
    if (blockdevice* d = component(*o)) return d;
    if (msystem* m = o->get<msystem>()) return adapter(*m);
    return nullptr;
}

std::vector<blockdevice*> all(eng::World& w) {
    std::vector<blockdevice*> out;
    for (eng::Object* root : w.roots())
        root->walk([&](eng::Object& o) {
            if (blockdevice* d = of(&o)) out.push_back(d);
            return true;
        });
    return out;
}

}  // namespace devicelink
