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
#include "storage/framing.h"

namespace {

struct Screens {
    eng::World world;
    mainscript* pupils = nullptr;
    mainscriptgrps* groups = nullptr;
    Screens() {
        world.makeCurrent();
        auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
        pupils = world.create("pupils")->add<mainscript>();
        pupils->content = eng::ui::makeElement(&canvas.object(), "content", {1310, 400});
        pupils->logged = true;
        groups = world.create("groups")->add<mainscriptgrps>();
        groups->content = eng::ui::makeElement(&canvas.object(), "gcontent", {960, 400});
        groups->logged = true;
        world.frame(0.02);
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
    adminrequest::answer(1000) = pupils;
    adminrequest::phase(1000) = 3;
    adminrequest::answer(1004) = groups;
    adminrequest::phase(1004) = 3;
    for (int i = 0; i < 12; ++i) s.world.frame(0.02);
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
