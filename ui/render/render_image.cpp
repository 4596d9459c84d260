// Image loading (resource, skin zip or folder, path), decoding and
// premultiplication, and drawing images as 9-grids.
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/alpha_ops.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/kernel/resources.h"
#include "platform/logger.h"
#include "ui/base/skin_file.h"
#include "ui/base/skin_source.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"
#include "ui/render/render_host.h"
#include "ui/render/resource_manager.h"

namespace DuiLib {
namespace {

using Bytes = SkinBytes;

// Returns the resource's bytes as a copied buffer; a missing resource, a failed lock or a zero
// size all give nullopt.
std::optional<Bytes> ReadResource(ImageName name, const wchar_t* type, os::HMODULE instance) {
  // A null instance falls back to the skin source's resource module.
  os::HMODULE module = instance ? instance : CSkinSource::GetResourceInstance();
  // A name with text is looked up by that string; otherwise its numeric id is used.
  const os::ResourceName res = name.text ? os::ResourceName(name.text) : os::ResourceName(name.id);
  os::HRSRC found = os::FindResourceW(module, res, type);
  if (!found) return std::nullopt;
  const os::DWORD size = os::SizeofResource(module, found);
  const auto* data = static_cast<const unsigned char*>(os::LockResource(os::LoadResource(module, found)));
  if (!data || size == 0) return std::nullopt;
  return Bytes(data, data + size);
}

// With a non-empty type the resource is tried first and then, only for a named picture, a file at
// that path. With no type the name is read through the skin (ReadSkinFile), and the id is ignored.
std::optional<Bytes> ReadImageBytes(ImageName name, const wchar_t* type, os::HMODULE instance) {
  if (type && *type) {
    if (auto bytes = ReadResource(name, type, instance)) return bytes;
    // A numeric id is never a path.
    return name.text ? ReadWholeFile(CUIString(name.text)) : std::nullopt;
  }
  return ReadSkinFile(name.text);
}

// Deleter for the stb pixel buffer, so every early return in DecodeImage frees it.
struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

}  // namespace

// Produces a 32-bit top-down DIB section of premultiplied BGRA pixels, or nullptr with *why set to
// a short reason. The caller owns the returned record and its bitmap, to be released with
// FreeImage.
ImageInfo* CRenderEngine::DecodeImage(const unsigned char* data, std::size_t size, std::uint32_t mask,
                                      const char** why) {
  const char* ignored = nullptr;
  // Binds to *why when given, else to a local, so each failure branch can assign the reason
  // without a null check.
  const char*& reason = why ? *why : ignored;
  constexpr const char* kTooLarge = "larger than the 16384 pixels a side this program draws";
  if (!data || size == 0) {
    reason = "empty";
    return nullptr;
  }
  // stb takes the length as an int, so larger buffers are refused before the cast below.
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    reason = kTooLarge;
    return nullptr;
  }
  const int length = static_cast<int>(size);
  // Pictures may come from the network: the header's size is checked before
  // anything is allocated for the pixels.
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    reason = stbi_failure_reason();
    return nullptr;
  }
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    reason = kTooLarge;
    return nullptr;
  }
  // Asking for 4 channels makes stb return RGBA whatever the file holds; channels then reports the
  // file's own count, not 4.
  std::unique_ptr<unsigned char, StbFree> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 4));
  if (!pixels) {
    reason = stbi_failure_reason();
    return nullptr;
  }
  // The sizes are checked again as the full load reports them, because these values size the
  // bitmap and the pixel loop below.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    reason = kTooLarge;
    return nullptr;
  }
  // Computed in 64 bits so the product cannot wrap before being compared with the DWORD limit of
  // biSizeImage.
  const std::uint64_t byte_count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (byte_count > std::numeric_limits<std::uint32_t>::max()) {
    reason = kTooLarge;
    return nullptr;
  }

  os::BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(os::BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 of stb's output lands at the top of the
  // bitmap.
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = os::BI_RGB;
  bmi.bmiHeader.biSizeImage = static_cast<os::DWORD>(byte_count);
  void* bits = nullptr;
  os::HBITMAP bitmap = os::CreateDIBSection(nullptr, &bmi, os::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    reason = "no memory for its pixels";
    return nullptr;
  }

  // Stays false only if every pixel is fully opaque and none matches the mask; callers use it to
  // choose blending over plain copies.
  bool has_alpha = false;
  const unsigned char* in = pixels.get();
  auto* out = static_cast<std::uint32_t*>(bits);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i, in += 4) {
    std::uint32_t r = in[0];
    std::uint32_t g = in[1];
    std::uint32_t b = in[2];
    const std::uint32_t a = in[3];
    // Colour is premultiplied by alpha, e.g. r=200 with a=128 gives 200*128/255 = 100. Opaque
    // pixels skip the arithmetic.
    if (a < 255) {
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
      has_alpha = true;
    }
    // Packed as 0xAARRGGBB, which in memory is the B,G,R,A byte order of a 32-bit DIB.
    std::uint32_t pixel = a << 24 | r << 16 | g << 8 | b;
    // The mask is compared after premultiplication: an opaque magenta pixel packs to 0xFFFF00FF
    // and becomes fully transparent when mask is 0xFFFF00FF.
    if (pixel == mask) {
      pixel = 0;
      has_alpha = true;
    }
    out[i] = pixel;
  }
  auto* image = new ImageInfo;
  image->hBitmap = bitmap;
  image->nX = width;
  image->nY = height;
  image->bAlpha = has_alpha;
  return image;
}

// Resolves the name, reads the bytes and decodes them. A read failure returns nullptr silently;
// only a decode failure is logged.
ImageInfo* CRenderEngine::LoadDibImage(ImageName name, const wchar_t* type, std::uint32_t mask, os::HMODULE instance) {
  // Only untyped names go through the resource manager's image path table; an unknown name keeps
  // its text.
  if (name.text && (!type || !*type)) {
    if (const wchar_t* path = CResourceManager::GetInstance()->GetImagePath(name.text)) name.text = path;
  }
  // With neither text nor id there is nothing to look up.
  if (!name.text && name.id == 0) return nullptr;
  const std::optional<Bytes> bytes = ReadImageBytes(name, type, instance);
  if (!bytes) return nullptr;
  const char* why = nullptr;
  ImageInfo* image = DecodeImage(bytes->data(), bytes->size(), mask, &why);
  if (!image) {
    const std::string what =
        name.text ? fmt::format("picture \"{}\"", os::WideToUtf8(name.text))
                  : fmt::format("picture resource {} of type \"{}\"", name.id, os::WideToUtf8(type ? type : L""));
    KLOG("{} is not drawn: it could not be decoded ({})", what, why ? why : "unknown reason");
  }
  return image;
}

ImageInfo* CRenderEngine::LoadImage(ImageName name, const wchar_t* type, std::uint32_t mask, os::HMODULE instance) {
  return LoadDibImage(name, type, mask, instance);
}

// pBits points into the bitmap's own memory, so it is only cleared, while pSrcBits is an owned
// array freed with delete[]. Pass delete_record false to keep the emptied record.
void CRenderEngine::FreeImage(ImageInfo* image, bool delete_record) {
  if (!image) return;
  if (image->hBitmap) os::DeleteObject(image->hBitmap);
  image->hBitmap = nullptr;
  image->pBits = nullptr;  // the bitmap's pixels, gone with it
  delete[] image->pSrcBits;
  image->pSrcBits = nullptr;
  if (delete_record) delete image;
}

// The string and modifier are parsed by the host into a DrawInfo; a null host or DC draws nothing
// and returns false.
bool CRenderEngine::DrawImageString(os::HDC dc, IRenderHostUI* manager, const os::RECT& item, const os::RECT& paint,
                                    const wchar_t* image, const wchar_t* modifier, os::HMODULE instance) {
  if (!manager || !dc) return false;
  return DrawImageInfo(dc, manager, item, paint, manager->GetDrawInfo(image, modifier), instance);
}

bool CRenderEngine::DrawImageInfo(os::HDC dc, IRenderHostUI* manager, const os::RECT& item, const os::RECT& paint,
                                  const DrawInfo* info, os::HMODULE instance) {
  if (!manager || !dc || !info) return false;
  os::RECT dest = item;
  const os::RECT& d = info->rcDest;
  // An all-zero rcDest means the whole item. Otherwise it is an offset inside the item, with right
  // and bottom clamped to it: item {10,10,110,60} and rcDest {5,5,200,20} give {15,15,110,30}.
  if (d.left != 0 || d.top != 0 || d.right != 0 || d.bottom != 0) {
    dest = {item.left + d.left, item.top + d.top, std::min(item.left + d.right, item.right),
            std::min(item.top + d.bottom, item.bottom)};
  }
  // A fixed image size is DPI-scaled and then aligned inside the item, overriding the edges on the
  // axes the alignment names.
  if (info->szImage.cx > 0 && info->szImage.cy > 0) {
    const os::SIZE size = manager->GetDPIObj()->ScaleSize(info->szImage);
    AlignImageRect(item, size, info->sAlign.GetData(), info->rcPadding, &dest);
  }
  return DrawImageByName(dc, manager, item, paint, info->sImageName.GetData(), info->sResType.GetData(), dest,
                         info->rcSource, info->rcCorner, info->dwMask, info->uFade, info->uRotate, info->bGdiplus,
                         info->bHole, info->bTiledX, info->bTiledY, instance);
}

namespace {

bool Intersects(const os::RECT& a, const os::RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

// Returns false only when the image cannot be named or loaded; an image lying outside the item or
// paint area still returns true with nothing drawn.
bool CRenderEngine::DrawImageByName(os::HDC dc, IRenderHostUI* manager, const os::RECT& item, const os::RECT& paint,
                                    const wchar_t* name, const wchar_t* type, os::RECT dest, os::RECT source,
                                    const os::RECT& corner, std::uint32_t mask, std::uint8_t fade, unsigned rotate,
                                    bool gdiplus, bool hole, bool tiled_x, bool tiled_y, os::HMODULE instance) {
  if (!name || !*name || !manager) return false;
  const ImageInfo* image = manager->GetImageEx(name, (type && *type) ? type : nullptr, mask, false, gdiplus, instance);
  if (!image) return false;
  // An all-zero source means the whole image; any source is then clamped to the image's size.
  if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) {
    source = {0, 0, image->nX, image->nY};
  }
  source.right = std::min<os::LONG>(source.right, image->nX);
  source.bottom = std::min<os::LONG>(source.bottom, image->nY);
  if (!Intersects(dest, item) || !Intersects(dest, paint)) return true;
  // A layered host forces blending even for fully opaque images.
  const bool alpha = manager->IsLayered() || image->bAlpha;
  if (gdiplus) {
    GdiplusDrawImage(dc, image->hBitmap, dest, source, fade, rotate);
  } else {
    DrawImage(dc, image->hBitmap, dest, paint, source, corner, alpha, fade, hole, tiled_x, tiled_y);
  }
  return true;
}

// A non-positive width or height is passed on unchanged. Rotation is applied only for a non-zero
// angle, turning about the centre of dest.
void CRenderEngine::GdiplusDrawImage(os::HDC dc, os::HBITMAP bitmap, const os::RECT& dest, const os::RECT& source,
                                     std::uint8_t fade, unsigned rotate) {
  if (!bitmap) return;
  os::gdi::ImageDraw draw;
  draw.dest = {static_cast<double>(dest.left), static_cast<double>(dest.top),
               static_cast<double>(dest.right - dest.left), static_cast<double>(dest.bottom - dest.top)};
  draw.source = source;
  draw.fade = fade;
  if (rotate > 0) {
    draw.rotation = rotate;
    draw.pivot_x = dest.left + (dest.right - dest.left) / 2;
    draw.pivot_y = dest.top + (dest.bottom - dest.top) / 2;
  }
  os::gdi::DrawImageAlpha(dc, bitmap, draw);
}

// Alignment words are matched as substrings in priority order: "left" beats "hcenter", which beats
// "right", and likewise "top", "vcenter", "bottom". An axis with no word keeps dest's existing
// edges.
bool CRenderEngine::AlignImageRect(const os::RECT& item, os::SIZE size, const wchar_t* align, const os::RECT& padding,
                                   os::RECT* dest) {
  const CUIString text(align);
  if (text.Find(L"left") >= 0) {
    dest->left = item.left;
    dest->right = dest->left + size.cx;
  } else if (text.Find(L"hcenter") >= 0) {
    // Centres the image: item from 0 to 100 with cx 40 gives left 30, right 70.
    dest->left = item.left + (item.right - size.cx - item.left) / 2;
    dest->right = dest->left + size.cx;
  } else if (text.Find(L"right") >= 0) {
    dest->left = item.right - size.cx;
    dest->right = dest->left + size.cx;
  }
  if (text.Find(L"top") >= 0) {
    dest->top = item.top;
    dest->bottom = dest->top + size.cy;
  } else if (text.Find(L"vcenter") >= 0) {
    dest->top = item.top + (item.bottom - item.top - size.cy) / 2;
    dest->bottom = dest->top + size.cy;
  } else if (text.Find(L"bottom") >= 0) {
    dest->top = item.bottom - size.cy;
    dest->bottom = dest->top + size.cy;
  }
  // Padding shifts the rect rather than shrinking it: left and top move it forward, right and
  // bottom move it back.
  dest->left += padding.left - padding.right;
  dest->right += padding.left - padding.right;
  dest->top += padding.top - padding.bottom;
  dest->bottom += padding.top - padding.bottom;
  // Only the far edges are clamped, so the image never spills past the item's right or bottom, but
  // it can start before its left or top. The function always returns true.
  dest->right = std::min(dest->right, item.right);
  dest->bottom = std::min(dest->bottom, item.bottom);
  return true;
}

// Unlike DecodeImage this DIB is bottom-up for a positive height. The pixel pointer is written
// only when bits is non-null, and the dc argument is unused.
os::HBITMAP CRenderEngine::CreateDib32(os::HDC dc, int width, int height, std::uint32_t** bits) {
  (void)dc;
  os::BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(os::BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = os::BI_RGB;
  // llabs keeps the size positive when a negative (top-down) height is passed.
  bmi.bmiHeader.biSizeImage = static_cast<os::DWORD>(std::llabs(static_cast<long long>(width) * height * 4));
  void* out = nullptr;
  os::HBITMAP bitmap = os::CreateDIBSection(nullptr, &bmi, os::DIB_RGB_COLORS, &out, nullptr, 0);
  if (bits) *bits = static_cast<std::uint32_t*>(out);
  return bitmap;
}

}  // namespace DuiLib
