#pragma once
// The schematic canvas over the board's 2D graphics: one-pixel pens, the text font "Arial" 8 (points, at
// 96 dots per inch), texts placed by their measured box's top left.
#include "circuits/schematic/asicanvas.h"
#include "engine/draw2d/graphics.h"

namespace asics {

class asigraphics : public asicanvas {
public:
    static constexpr float fontpixels = 8.0f * 96.0f / 72.0f;

    explicit asigraphics(eng::draw2d::Graphics& g) : g_(g) {}
    void clear(std::uint32_t argb) override;
    void line(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void ellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void fillellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void rect(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void poly(const std::vector<double>& xy, std::uint32_t argb) override;
    void text(const std::string& s, double left, double top, std::uint32_t argb) override;
    void measure(const std::string& s, double& width, double& height) override;

private:
    eng::draw2d::Graphics& g_;
};

}  // namespace asics
