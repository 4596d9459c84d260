/*
 * Walks a GIF's blocks through a bounds-checked Reader without decoding any pixels. It records the
 * canvas size, one delay for each image whose data is complete, and where frames ask for disposal
 * 3. A read past the end stops the walk and returns what was found so far, so a cut file still
 * yields its earlier frames.
 */
#include "ui/ext/gif/gif_scan.h"

#include <cstring>

namespace DuiLib {
namespace {

class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  // The subtraction cannot wrap, because at_ never passes size_.
  bool Has(std::size_t n) const { return size_ - at_ >= n; }
  int Byte() { return Has(1) ? data_[at_++] : -1; }
  std::size_t Offset() const { return at_; }
  int Word() {
    if (!Has(2)) return -1;
    const int v = data_[at_] | data_[at_ + 1] << 8;
    at_ += 2;
    return v;
  }
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    at_ += n;
    return true;
  }
  // Data sub-blocks up to and including their empty terminator.
  bool SkipSubBlocks() {
    for (;;) {
      const int n = Byte();
      if (n < 0) return false;
      if (n == 0) return true;
      if (!Skip(static_cast<std::size_t>(n))) return false;
    }
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr int kExtension = 0x21;
constexpr int kImage = 0x2C;
constexpr int kGraphicControl = 0xF9;

// A set top bit means a table of 2 << (flags & 7) colours of 3 bytes each: flags 0xF7 give 768
// bytes and 0x80 gives 6.
std::size_t ColourTableBytes(int flags) { return (flags & 0x80) ? 3u * (2u << (flags & 7)) : 0u; }

}  // namespace

std::optional<GifLayout> ScanGif(const unsigned char* data, std::size_t size) {
  // Thirteen bytes cover the signature and the screen descriptor, so every read before the colour
  // table succeeds.
  if (!data || size < 13) return std::nullopt;
  if (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0) return std::nullopt;
  Reader in(data + 6, size - 6);
  GifLayout layout;
  layout.width = in.Word();
  layout.height = in.Word();
  const int flags = in.Byte();
  in.Skip(2);  // background colour, aspect
  if (!in.Skip(ColourTableBytes(flags))) return layout;
  int pending_delay = 0;
  for (;;) {
    const int tag = in.Byte();
    if (tag == kExtension) {
      const int label = in.Byte();
      if (label == kGraphicControl) {
        const int length = in.Byte();
        if (length < 0) return layout;
        if (length >= 4) {
          // The reader starts 6 bytes into data, so adding 6 gives this byte's offset in data.
          const std::size_t flags_at = 6 + in.Offset();
          const int control = in.Byte();  // disposal and transparency flags
          if ((control >> 2 & 7) == 3) layout.restore_previous_at.push_back(flags_at);
          pending_delay = in.Word();
          // The skip takes the rest of the block after the flags and the delay, such as the
          // transparent index.
          if (pending_delay < 0 || !in.Skip(static_cast<std::size_t>(length - 3))) return layout;
        } else if (!in.Skip(static_cast<std::size_t>(length))) {
          return layout;
        }
      }
      if (!in.SkipSubBlocks()) return layout;
    } else if (tag == kImage) {
      if (!in.Skip(8)) return layout;  // position and size
      const int image_flags = in.Byte();
      if (image_flags < 0 || !in.Skip(ColourTableBytes(image_flags)) || in.Byte() < 0 || !in.SkipSubBlocks()) {
        return layout;
      }
      // The last graphic control delay before an image belongs to it; an image without one gets 0.
      layout.delays_cs.push_back(pending_delay);
      pending_delay = 0;
    } else {
      // The trailer, the end of the data or anything unknown ends the frames.
      return layout;
    }
  }
}

}  // namespace DuiLib
