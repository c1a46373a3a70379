#pragma once

#include <brotli/encode.h>

#include <deque>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "page_server/page_asset.h"

namespace tessellon::testing {

inline std::vector<unsigned char> brotli_compress(std::string_view content, int quality = 5) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(content.size()));
  size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const uint8_t*>(content.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A page bundle built in the test itself: files are compressed on the way in, or stored as
// given to model corrupt entries.
class FixtureBundle {
 public:
  FixtureBundle& add(std::string path, std::string_view content) {
    return add_raw(std::move(path), brotli_compress(content));
  }

  FixtureBundle& add_raw(std::string path, std::vector<unsigned char> data) {
    files_.push_back({std::move(path), std::move(data)});
    assets_.push_back({files_.back().path, files_.back().data});
    return *this;
  }

  std::span<const PageAsset> assets() const { return assets_; }

 private:
  struct File {
    std::string path;
    std::vector<unsigned char> data;
  };
  std::deque<File> files_;  // stable addresses for the views in assets_
  std::vector<PageAsset> assets_;
};

}  // namespace tessellon::testing
