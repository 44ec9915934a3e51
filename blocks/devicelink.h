#pragma once
// The device model as the block VM sees it: every msystem of the world is a blockdevice through an
// adapter made on first use, and its Python runner a blockrunner.
#include <memory>
#include <vector>

#include "blocks/blockdevice.h"
#include "core/msystem.h"
#include "engine/core/handle.h"

namespace eng {
class World;
}

class msystemdevice : public blockdevice {
public:
    explicit msystemdevice(msystem& m) : ref(&m), m_(&m) {}
    std::string displayname() const override { return m_->displayname; }
    const std::string* nameref() const override { return &m_->displayname; }
    std::int32_t remotenum() const override { return m_->remotenum; }
    std::vector<std::string>& msgdatas() override { return m_->msgdatas; }
    std::vector<std::string>& msgfrom() override { return m_->msgfrom; }
    void openminiconsole() override { m_->openminiconsole(); }
    void closeminisconsole() override { m_->closeminisconsole(); }
    void printminiconsole(const std::string& t) override { m_->printminiconsole(t); }
    void changelastlineminiconsole(const std::string& t) override { m_->changelastlineminiconsole(t); }
    void progmondechange(bool on) override { m_->progmondechange(on); }
    std::string getpaldef() override { return m_->getpaldef(); }
    std::string getblockdef() override { return m_->getblockdef(); }
    blockrunner* runner() override;
    // The non-empty programs of the block-interface parts on active objects under the device, in
    // hierarchy order (the stub's catalogue takes its declarations from the first by the same rule).
    std::vector<std::string> interfaceprograms() override;

    eng::Ref<msystem> ref;  // tells a stale adapter from the live device

private:
    msystem* m_;
    std::unique_ptr<blockrunner> runner_;
};

namespace devicelink {
// The device of an object: a component implementing blockdevice, else its msystem; nullptr for neither.
blockdevice* of(eng::Object* o);
// The Python runner (ipython) of an object in step mode; nullptr when it has none.
std::unique_ptr<blockrunner> runnerof(eng::Object& o);
// Every device of the world, roots in creation order and each tree depth-first.
std::vector<blockdevice*> all(eng::World& w);
// Whether names are the display names of all(w), in its order (an msystem's name is read in place).
bool samenames(eng::World& w, const std::vector<std::string>& names);
// Beside all(w): where the device is an msystem's, that msystem's name (what its displayname() answers,
// and lives as long as it), else nullptr.
std::vector<const std::string*> namesof(eng::World& w);
}  // namespace devicelink
