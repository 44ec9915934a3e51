#pragma once
// Sensor cameras' small targets drawn on a second display-less context, in a thread of its own, while the
// render pass draws the other cameras (internal to engine/render). A software rasteriser does the vertex and
// triangle work of a draw on the thread that makes it, so the probes' draws no longer wait for the screen's.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/backend.h"

namespace eng::gfx {

struct SideJob {
    std::shared_ptr<RenderTexture> target;
    glm::ivec4 rect{0};  // the camera's viewport in its target
    bool clearColour = false, clearDepth = false;
    Color background;
    std::optional<DrawItem> sky;  // drawn first, with skyView and no lights
    CameraView skyView;
    CameraView view;
    std::vector<DrawItem> items;  // in drawing order
    std::vector<Color32> pixels;  // the target's image once the pass ends
};

class SidePass {
public:
    // Null when no second context opens (error says why).
    static std::unique_ptr<SidePass> start(std::string& error);
    ~SidePass();

    // Draws the jobs in order on the thread; wait() hands them back with their pixels.
    void begin(std::vector<SideJob> jobs, const FrameLights& lights);
    std::vector<SideJob>& wait();

private:
    SidePass() = default;
    void loop();
    void runJobs();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    enum class State { Starting, Failed, Idle, Working, Done, Quitting } state_ = State::Starting;
    std::string error_;
    std::unique_ptr<Backend> backend_;  // made, used and closed on the thread
    std::vector<SideJob> jobs_;
    FrameLights lights_;
};

}  // namespace eng::gfx
