// The installed icons show the window's own picture: the 32 px file matches the compiled-in
// icon pixel for pixel (within anti-aliasing), and every size samples the same colours at the
// same places.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "settings/window_icon.h"

namespace {

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

Pixbuf load(int size) {
  const std::string path = std::string(TESSELLON_ICON_DIR) + "/com.larkmere.tessellon-" + std::to_string(size) + ".png";
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    ADD_FAILURE() << path << ": " << (error ? error->message : "unreadable");
    g_clear_error(&error);
  }
  return Pixbuf(pixbuf);
}

struct Rgba {
  int r, g, b, a;
};

Rgba pixel_at(GdkPixbuf* p, int x, int y) {
  const guint8* row = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p);
  const guint8* px = row + x * gdk_pixbuf_get_n_channels(p);
  return {px[0], px[1], px[2], gdk_pixbuf_get_has_alpha(p) ? px[3] : 255};
}

int premultiplied(int channel, int alpha) { return channel * alpha / 255; }

TEST(IconFiles, ThirtyTwoPixelFileIsTheWindowIcon) {
  const auto icon = tessellon::settings::window_icon();
  const Pixbuf file = load(32);
  ASSERT_TRUE(file);
  ASSERT_EQ(gdk_pixbuf_get_width(file.get()), icon.width);
  ASSERT_EQ(gdk_pixbuf_get_height(file.get()), icon.height);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(file.get()));

  // The two renderers anti-alias the rounded corners differently; everything else is exact.
  constexpr int kTolerance = 40;
  int differing = 0;
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const std::uint8_t* want = &icon.rgba[(y * icon.width + x) * 4];
      const Rgba got = pixel_at(file.get(), x, y);
      const std::array<int, 4> delta = {
          std::abs(premultiplied(got.r, got.a) - premultiplied(want[0], want[3])),
          std::abs(premultiplied(got.g, got.a) - premultiplied(want[1], want[3])),
          std::abs(premultiplied(got.b, got.a) - premultiplied(want[2], want[3])),
          std::abs(got.a - want[3])};
      for (int d : delta) EXPECT_LE(d, kTolerance) << "pixel " << x << "," << y;
      if (delta[0] || delta[1] || delta[2] || delta[3]) ++differing;
    }
  }
  EXPECT_LE(differing, 4 * 12) << "only corner pixels may differ";
}

TEST(IconFiles, EverySizeShowsTheSamePicture) {
  // Points in the 32-unit picture that fall inside one pixel's area at every size: the left
  // margin, an outer tile and the centre tile.
  struct Sample {
    double x, y;
    Rgba colour;
  };
  const std::array<Sample, 3> samples = {{
      {3.0, 16.0, {0x18, 0x18, 0x1b, 255}},
      {8.0, 24.0, {0x93, 0x33, 0xea, 255}},
      {16.0, 16.0, {0xc0, 0x84, 0xfc, 255}},
  }};
  for (int size : {16, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const Pixbuf file = load(size);
    ASSERT_TRUE(file);
    EXPECT_EQ(gdk_pixbuf_get_width(file.get()), size);
    EXPECT_EQ(gdk_pixbuf_get_height(file.get()), size);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(file.get()));
    for (const Sample& s : samples) {
      const Rgba got = pixel_at(file.get(), static_cast<int>(s.x * size / 32), static_cast<int>(s.y * size / 32));
      EXPECT_EQ(got.r, s.colour.r) << "at " << s.x << "," << s.y;
      EXPECT_EQ(got.g, s.colour.g) << "at " << s.x << "," << s.y;
      EXPECT_EQ(got.b, s.colour.b) << "at " << s.x << "," << s.y;
      EXPECT_EQ(got.a, s.colour.a) << "at " << s.x << "," << s.y;
    }
    // The rounded corner leaves the outermost corner pixel (nearly) transparent.
    EXPECT_LE(pixel_at(file.get(), 0, 0).a, 32);
  }
}

}  // namespace
