#pragma once
// What the schematic engine draws on: board pixels, y down, ARGB colours, outlines one pixel wide.
// Two implementations: the board's 2D graphics and a call recorder for tests and the harness.
#include <cstdint>
#include <string>
#include <vector>

namespace asics {

class asicanvas {
public:
    virtual ~asicanvas() = default;
    virtual void clear(std::uint32_t argb) = 0;
    virtual void line(double x1, double y1, double x2, double y2, std::uint32_t argb) = 0;
    virtual void ellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) = 0;
    virtual void fillellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) = 0;
    virtual void rect(double x1, double y1, double x2, double y2, std::uint32_t argb) = 0;
    // Closed outline through the points (x0, y0, x1, y1, ...).
    virtual void poly(const std::vector<double>& xy, std::uint32_t argb) = 0;
    // UTF-8 text with its box's top left at (left, top), in the board's text font.
    virtual void text(const std::string& s, double left, double top, std::uint32_t argb) = 0;
    virtual void measure(const std::string& s, double& width, double& height) = 0;
};

// Records every call as one line of text (the harness's --calls format). Texts are measured with a fixed
// metric (6 px per character, 13 px high), so call lists do not depend on a font.
class asirecorder : public asicanvas {
public:
    std::vector<std::string> calls;
    bool recordmeasure = true;  // measure calls are listed too

    void clear(std::uint32_t argb) override;
    void line(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void ellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void fillellipse(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void rect(double x1, double y1, double x2, double y2, std::uint32_t argb) override;
    void poly(const std::vector<double>& xy, std::uint32_t argb) override;
    void text(const std::string& s, double left, double top, std::uint32_t argb) override;
    void measure(const std::string& s, double& width, double& height) override;
};

}  // namespace asics
