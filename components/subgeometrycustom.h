#pragma once
// subgeometrycustom: a part whose shape is imported from a .glb file. The import merges the file's meshes
// into the selected part's mesh (after one empty sub-mesh and material entry); at run the part becomes
// nothing physical (0), a dynamic convex body fixed to its parent (1), a static concave body (2) or the
// same on the line-following layer (3).
#include <string>

#include "components/partscaffold.h"

class subgeometrycustom : public eng::Component {
public:
    std::vector<::props::prop> props;
    float mass = 0;  // mode 1: the body's mass when above 0, else the engine's default
    eng::Ref<msubsystem> mbs;
    std::int32_t usephysic = 0;  // 0 ignored, 1 dynamic convex, 2 static, 3 line following

    static inline std::string initialpathloadcustomgeometry;  // the folder the dialog opens in
    static inline eng::Ref<eng::Object> pleasereslectobject;  // selected again next frame after an import
    static const std::vector<std::string>& componentstobesaved();

    // Opens the file dialog; the chosen file goes to importgeometry.
    static void loadgeometry(eng::World& w);
    // Merges the .glb at path into `target`'s mesh; false (the mesh kept as it was) when the file does not
    // import or target is no single part with a mesh.
    static bool importgeometry(eng::World& w, const std::string& path, eng::Object* target, std::string& error);
    // With exactly one child: its meshes merge into sel's (sel's own kept, the child too).
    static bool mergewithchild(eng::Object& sel);

    void play();
    void stop();
    void start() override;
    void update() override;
    bool wantsFixedUpdate() const override { return false; }
    const eng::reflect::Type* reflectType() const override;
    static void registertypes();
};
