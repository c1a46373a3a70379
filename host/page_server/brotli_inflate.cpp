#include "page_server/brotli_inflate.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tessellon {

std::optional<std::string> brotli_inflate(std::span<const unsigned char> compressed) {
  constexpr size_t kWorkSize = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::string out;
  out.reserve(compressed.size());
  std::array<unsigned char, kWorkSize> in_buf;
  std::array<unsigned char, kWorkSize> out_buf;
  size_t consumed = 0;
  size_t avail_in = 0;
  const unsigned char* next_in = in_buf.data();

  for (;;) {
    if (avail_in == 0 && consumed < compressed.size()) {
      avail_in = std::min(kWorkSize, compressed.size() - consumed);
      std::copy_n(compressed.data() + consumed, avail_in, in_buf.data());
      consumed += avail_in;
      next_in = in_buf.data();
    }
    size_t avail_out = out_buf.size();
    unsigned char* next_out = out_buf.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(out_buf.data()), out_buf.size() - avail_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0 || consumed != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == compressed.size()) return std::nullopt;  // truncated stream
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace tessellon
