/*
 * Components on a parent and a child object append lines to one shared report as the engine calls
 * them, so the order of the lines is the order of the calls. The first component also makes a
 * third object from inside its first update. The report is held by reference and must outlive the
 * components, since onDestroy writes to it too.
 */
#include "app/probe.h"

#include "engine/core/world.h"

namespace {

class ProbeComponent : public eng::Component {
public:
    ProbeComponent(ProbeReport& r, std::string label, bool spawn) : r_(r), label_(std::move(label)), spawn_(spawn) {}
    void awake() override { log("awake"); }
    void onEnable() override { log("onEnable"); }
    void start() override { log("start"); }
    void update() override {
        if (!updated_) log("first update");
        updated_ = true;
        if (spawn_) {
            // Cleared before the object is made, so later updates of this component make no more.
            spawn_ = false;
            // Made during an update: awake at once, started before any update of the next frame.
            auto* o = world().create("spawned");
            // Passing false keeps the new object from spawning another in turn.
            o->add<ProbeComponent>(r_, "spawned", false);
            log("spawned an object");
        }
    }
    void onDestroy() override { log("onDestroy"); }

private:
    void log(const std::string& what) {
        r_.events.push_back("frame " + std::to_string(world().clock().frameCount()) + ": " + label_ + " " + what);
    }
    ProbeReport& r_;
    std::string label_;
    bool spawn_;
    bool updated_ = false;
};

}  // namespace

void buildProbeScene(eng::World& world, ProbeReport& report) {
    world.setAutoSimulation(false);
    auto* root = world.create("probe");
    root->add<ProbeComponent>(report, "first", true);
    auto* child = world.create("probe child", root);
    child->add<ProbeComponent>(report, "second", false);
}
