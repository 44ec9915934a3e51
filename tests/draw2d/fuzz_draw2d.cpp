// Drawing operations decoded from bytes: every value may be NaN, infinite, +-2^31, 1e30 or a plain number;
// texts are raw bytes (bad UTF-8 included); fonts may be huge. Nothing may crash, hang or exhaust memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/draw2d/graphics.h"

using namespace eng::draw2d;

namespace {

// Turns a byte string into at most 64 drawing calls on a small bitmap. Reader consumes the input
// front to back and builds floats, texts, rectangles and colours out of single bytes. The entry
// point takes the path's fill mode first, then loops: one byte picks the operation and Reader
// supplies its arguments. Transform, clip, pixel offset and path persist between operations, so
// later calls meet whatever state earlier ones left.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    // Spent input yields zeros without touching p, so an operation begun on the last byte can
    // still finish.
    std::uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    // Six selectors in ten give extreme values. Once the input is spent the selector is 0, so
    // remaining floats become NaN.
    float value() {
        switch (byte() % 10) {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -std::numeric_limits<float>::infinity();
            case 3: return -2147483648.0f;
            case 4: return 2147483648.0f;
            case 5: return 1e30f;
            // Quarter steps from -32 to 31.75, near the bitmap's own scale; a byte of 0xFE gives
            // -0.5.
            case 6: return float(std::int8_t(byte())) / 4.0f;
            default: return float(std::int16_t(byte() | byte() << 8)) / 16.0f;
        }
    }
    std::string text() {
        std::size_t len = byte() % 16;
        std::string s;
        for (std::size_t i = 0; i < len; ++i) s.push_back(char(byte()));
        return s;
    }
    // Braces evaluate left to right, so the bytes fill the rectangle's fields in order.
    RectF rect() { return {value(), value(), value(), value()}; }
    Color color() { return Color::fromArgb(byte(), byte(), byte(), byte()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    Bitmap b(64, 48);
    Graphics g(b);
    Path path(r.byte() & 1 ? FillMode::Winding : FillMode::Alternate);
    // The cap bounds the work per input, since the path keeps growing across operations.
    for (int ops = 0; r.n && ops < 64; ++ops) {
        switch (r.byte() % 20) {
            case 0: g.drawLine({r.color(), r.value()}, r.value(), r.value(), r.value(), r.value()); break;
            case 1: g.fillRectangle({r.color()}, r.rect()); break;
            case 2: g.drawEllipse({r.color(), r.value()}, r.rect()); break;
            case 3: g.fillEllipse({r.color()}, r.rect()); break;
            case 4: path.addLine(r.value(), r.value(), r.value(), r.value()); break;
            case 5: path.addArc(r.value(), r.value(), r.value(), r.value(), r.value(), r.value()); break;
            case 6: path.addEllipse(r.value(), r.value(), r.value(), r.value()); break;
            case 7: path.closeFigure(); break;
            case 8: g.fillPath({r.color()}, path); break;
            case 9: g.drawPath({r.color(), r.value()}, path); break;
            case 10: g.scaleTransform(r.value(), r.value()); break;
            case 11: g.translateTransform(r.value(), r.value()); break;
            case 12: g.rotateTransform(r.value()); break;
            case 13: g.resetTransform(); break;
            case 14: g.setClip(r.rect()); break;
            case 15: g.intersectClip(r.rect()); break;
            case 16: g.resetClip(); break;
            case 17: {
                std::string t = r.text();
                Font f{"Arial", r.value()};
                // The remainder keeps each cast within the values 0 to 2.
                g.drawString(t, f, {r.color()}, r.rect(), {StringAlignment(r.byte() % 3), StringAlignment(r.byte() % 3)});
                // The result is dropped; the call only puts the same text and font through
                // measuring.
                measureString(t, f);
                break;
            }
            case 18: g.clear(r.color()); break;
            case 19: g.setPixelOffsetMode(PixelOffsetMode(r.byte() % 3)); break;
        }
    }
    return 0;
}
