// The device editor's readers of outside bytes, in the scene the application builds: the first byte picks
// one, the rest is its input. 0-1: a device list answer (bit 0: for saving; bit 1 of the byte after: the
// drop-down panels), 2: an icon text, 3: a download as it arrives, 4: a download of the rest deflated
// first (so that the object stream's reader is reached at once). Nothing crashes or hangs; a failed read
// leaves no part behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/world.h"
#include "engine/net/http.h"
#include "engine/render/rendersystem.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/messagebox.h"
#include "storage/misystems.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {

struct Held : eng::net::HttpTransport {
    eng::net::RequestId n = 0;
    eng::net::RequestId start(eng::net::HttpRequest) override { return ++n; }
    void poll() override {}
    bool finished(eng::net::RequestId) const override { return false; }
    std::optional<eng::net::HttpResponse> take(eng::net::RequestId) override { return std::nullopt; }
    void cancel(eng::net::RequestId) override {}
    float progress(eng::net::RequestId) const override { return 0; }
};

struct Scene {
    eng::World w;
    Held net;
    vantordeviceeditor* ed = nullptr;
    Scene() {
        w.makeCurrent();
        // The readers are what is fuzzed: a small screen keeps each frame's clearing from dominating a run.
        w.service<eng::RenderSystem>().setScreenSize(64, 40);
        w.registerScene(2, "menu", [](eng::World& ww) { ww.create("menu"); });
        w.registerScene(4, "deviceeditor", buildDeviceEditorScene);
        w.loadSceneNow(4);
        w.runFrames(2, 1.0 / 60);
        ed = w.allOfType<vantordeviceeditor>().front();
        ed->xyz->settransport(&net);
    }
};

}  // namespace

namespace deviceeditorfuzz {
int run(const std::uint8_t* data, std::size_t size) {
    static Scene s;
    if (size == 0) return 0;
    s.w.makeCurrent();
    auto* ed = s.ed;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const eng::Bytes bytes(data + 1, data + size);
    switch (data[0] % 5) {
        case 0:
        case 1: {
            ed->saving = data[0] % 5 == 1;
            ed->savedlgmode = ed->loaddlgmode = (size > 1 && (data[1] & 2)) ? 0 : 1;
            ed->xyz->answer20 = text;
            xyz::phase20 = 3;
            s.w.runFrames(2, 1.0 / 60);
            break;
        }
        case 2: misystems::readicon(text); break;
        case 3:
        case 4: {
            ed->lastloadid = -1;
            ed->xyz->data19 = data[0] % 5 == 3 ? bytes : StringCompressor::Compress(bytes);
            xyz::phase19 = 4;
            s.w.runFrames(2, 1.0 / 60);
            break;
        }
    }
    // Back to an empty editor for the next input.
    eng::widgets::FileDialog::get(s.w).close();
    eng::widgets::MessageBox::closeAll(s.w);
    ed->insavedlg = ed->inloaddlg = false;
    ed->changed = false;
    ed->clear(false);
    s.w.runFrames(12, 1.0 / 60);
    return 0;
}
}  // namespace deviceeditorfuzz

#ifndef DEVICEEDITOR_FUZZ_IN_TESTS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return deviceeditorfuzz::run(data, size);
}
#endif
