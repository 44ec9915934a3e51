// Any list answer, framed or not, into the pupils and groups tables (built and filled as on screen) and the
// scene and device lists of the sharing and publishing dialogs: nothing crashes or hangs.
#include <cstdint>
#include <memory>
#include <string>

#include "classroom/admin/adminrequest.h"
#include "classroom/admin/mainscript.h"
#include "classroom/admin/mainscriptgrps.h"
#include "classroom/admin/setup.h"
#include "classroom/admin/setupshop.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/widgets/messagebox.h"
#include "storage/framing.h"

namespace {

// The two screens in worlds of their own, as the app never shows them together: their slots overlap
// (the groups' list slot is the pupils' delete-all slot).
struct Screens {
    eng::World pworld, gworld;
    mainscript* pupils = nullptr;
    mainscriptgrps* groups = nullptr;
    Screens() {
        pworld.makeCurrent();
        auto& canvas = eng::ui::makeScreenCanvas(pworld, "Canvas");
        pupils = pworld.create("pupils")->add<mainscript>();
        pupils->content = eng::ui::makeElement(&canvas.object(), "content", {1310, 400});
        pupils->logged = true;
        pworld.frame(0.02);
        gworld.makeCurrent();
        auto& gcanvas = eng::ui::makeScreenCanvas(gworld, "Canvas");
        groups = gworld.create("groups")->add<mainscriptgrps>();
        groups->content = eng::ui::makeElement(&gcanvas.object(), "gcontent", {960, 400});
        groups->logged = true;
        gworld.frame(0.02);
    }
    // A box an answer opened is answered by nobody here: it goes, so boxes do not pile up over a run.
    static void closeboxes(eng::World& w) {
        for (auto* b : w.allOfType<eng::widgets::MessageBox>()) w.destroy(&b->object());
    }
};

}  // namespace

namespace adminlists {
int run(const std::uint8_t* data, std::size_t size) {
    static Screens s;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Bit 0 of the first byte: framed as the service frames texts; bit 1: "*OKI*" in front.
    std::string body = (data[0] & 2) ? "*OKI*" + text : text;
    if (data[0] & 1) body = xyzframe::frame(body, 64);
    const std::string pupils = adminrequest::read(body, 1000, false);
    const std::string groups = adminrequest::read(body, 1004, true);
    setup::scenelist(pupils);
    setupshop::devicelist(pupils);
    mainscript::records(pupils, "%");
    s.pworld.makeCurrent();
    adminrequest::answer(1000) = pupils;
    adminrequest::phase(1000) = 3;
    for (int i = 0; i < 12; ++i) s.pworld.frame(0.02);
    Screens::closeboxes(s.pworld);
    s.gworld.makeCurrent();
    adminrequest::answer(1004) = groups;
    adminrequest::phase(1004) = 3;
    for (int i = 0; i < 12; ++i) s.gworld.frame(0.02);
    Screens::closeboxes(s.gworld);
    // The table is read as the harness and the exports read it.
    mainscript::resultsexport(s.pupils->rows(), "C", "fr", "");
    mainscript::listexport(s.pupils->rows());
    for (int l = 0; l < s.groups->linecount(); ++l) s.groups->cell(l, 0);
    return 0;
}
}  // namespace adminlists

#ifdef VANTOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return adminlists::run(data, size); }
#endif
