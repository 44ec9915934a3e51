// PNG and JPEG through textures: round trips, row order and refused data.
#include <gtest/gtest.h>

#include "engine/io/image.h"
#include "engine/render/texture.h"

using namespace eng;

TEST(ImageTest, PngRoundTripKeepsPixelsAndRowOrder) {
    Texture2D t(3, 2);
    std::vector<Color32> px = {{255, 0, 0, 255}, {0, 255, 0, 255},  {0, 0, 255, 255},
                               {10, 20, 30, 40}, {200, 100, 50, 0}, {1, 2, 3, 255}};
    ASSERT_TRUE(t.setPixels32(px));
    Bytes png = t.encodeToPNG();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    // Bottom row first in the texture, top row first in the file.
    image::Image img;
    ASSERT_TRUE(image::decode(png, img));
    EXPECT_EQ(img.rgba[0], 10);
    EXPECT_EQ(img.rgba[3 * 4 + 0], 255);
    Texture2D back(100, 100);
    ASSERT_TRUE(back.loadImage(png));
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.height(), 2);
    EXPECT_EQ(back.getPixels32(), px);
}

TEST(ImageTest, JpegDecodesApproximately) {
    Texture2D t(16, 16, Color32{200, 40, 40, 255});
    Bytes jpg = t.encodeToJPG(95);
    ASSERT_GT(jpg.size(), 2u);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    Texture2D back;
    ASSERT_TRUE(back.loadImage(jpg));
    EXPECT_EQ(back.width(), 16);
    Color32 c = back.getPixel32(8, 8);
    EXPECT_NEAR(c.r, 200, 6);
    EXPECT_NEAR(c.g, 40, 6);
}

TEST(ImageTest, BadDataIsRefusedAndLeavesTheTextureAlone) {
    Texture2D t(4, 4, Color32{1, 2, 3, 4});
    Bytes png = t.encodeToPNG();
    std::string why;
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes truncated(png.begin(), png.begin() + long(png.size() / 2));
    // A PNG header claiming 100000 x 100000 pixels.
    Bytes huge = png;
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
    huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
    // A Huffman table whose counts add up past 256 symbols (the decoder would write past its table).
    Bytes dht{0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x21, 0x13};
    dht.insert(dht.end(), 16, 0x11);
    dht.insert(dht.end(), 272, 0x00);
    dht.push_back(0xFF);
    dht.push_back(0xD9);
    // The same behind fill bytes, which the decoder skips before the start marker.
    Bytes filled{0xFF, 0xFF};
    filled.insert(filled.end(), dht.begin(), dht.end());
    // A table cut off by the end of the file: the decoder reads its counts on past the end (found by fuzzing).
    const Bytes cut{0xFF, 0xFF, 0xD8, 0xFF, 0xC4, 0xFF, 0x7F, 0x01, 0xD8, 0xFF, 0xC4, 0xFF, 0x7F, 0x01, 0x7A};
    // The same behind a comment segment and a stray byte, which the decoder skips on to the next marker.
    Bytes stray{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02, 0x00};
    stray.insert(stray.end(), dht.begin() + 2, dht.end());
    const Case cases[] = {{"empty", {}},
                          {"huffman table behind a stray byte", stray},
                          {"text", {'h', 'e', 'l', 'l', 'o'}},
                          {"truncated", truncated},
                          {"huge", huge},
                          {"huffman table behind fill bytes", filled},
                          {"huffman table cut off", cut},
                          {"oversized jpeg huffman table", dht}};
    for (auto& c : cases) {
        EXPECT_FALSE(t.loadImage(c.data, &why)) << c.name;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_NE(why.find("Huffman"), std::string::npos) << why;  // refused before the decoder saw it
    EXPECT_FALSE(t.loadImage(stray, &why));
    EXPECT_NE(why.find("Huffman"), std::string::npos) << why;
    EXPECT_EQ(t.width(), 4);
    EXPECT_EQ(t.getPixel32(0, 0), (Color32{1, 2, 3, 4}));
    EXPECT_TRUE(image::encodePng(image::Image{}).empty());
}

TEST(ImageTest, SetPixelsNeedsTheExactCount) {
    Texture2D t(100, 100);
    EXPECT_FALSE(t.setPixels32(std::vector<Color32>(9999)));
    EXPECT_TRUE(t.setPixels32(std::vector<Color32>(10000, Color32{9, 9, 9, 9})));
    EXPECT_EQ(t.getPixel32(99, 99), (Color32{9, 9, 9, 9}));
    t.resize(2, 3);
    EXPECT_EQ(t.getPixels32().size(), 6u);
}
