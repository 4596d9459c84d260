// Archive formats and compression methods of the codec.
#pragma once
#include <cstdint>
#include <string>

#include "transfer/bit7z/com.h"

namespace bit7z {

// The numbers are fixed values; MethodName turns each into the codec's name, so a new value needs
// a case there or it maps to an empty name.
enum class CompressionMethod : std::int32_t {
  Copy = 0,
  Deflate = 1,
  Deflate64 = 2,
  BZip2 = 3,
  LZMA = 4,
  LZMA2 = 5,
  PPMd = 6,
};

// The name that the codec knows a method by; empty for unknown values.
std::wstring MethodName(CompressionMethod method);

// Single-bit masks, combined by OR into an ArchiveFormat's features word and tested with
// hasFeature.
enum FormatFeatures : std::uint32_t {
  FeatureMultipleItems = 1,
  FeatureSolid = 2,
  FeatureLevel = 4,
  FeatureHeaderEncryption = 16,
  FeatureMethodChoice = 64,
};

class ArchiveFormat {
 public:
  constexpr ArchiveFormat(std::uint8_t id, const wchar_t* extension, CompressionMethod default_method,
                          std::uint32_t features)
      : id_(id), extension_(extension), default_method_(default_method), features_(features) {}

  std::uint8_t id() const { return id_; }
  std::wstring extension() const { return extension_; }
  CompressionMethod defaultMethod() const { return default_method_; }
  std::uint32_t features() const { return features_; }
  // Only the low seven bits count: with FormatZip's 77, hasFeature(FeatureLevel) gives 77 & 4 &
  // 0x7F = 4, so true, while a mask of 128 or above always gives false.
  bool hasFeature(std::uint32_t mask) const { return (features_ & mask & 0x7Fu) != 0; }
  // {23170F69-40C1-278A-1000-000110XX0000}, XX the format id.
  GUID classId() const { return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, id_, 0x00, 0x00}}; }

  // Formats compare by id alone, so two with the same id but different extensions or features are
  // equal.
  bool operator==(const ArchiveFormat& other) const { return id_ == other.id_; }

 private:
  std::uint8_t id_;
  // Points at a string the format does not own; the constants below pass literals, which last for
  // the whole program.
  const wchar_t* extension_;
  CompressionMethod default_method_;
  std::uint32_t features_;
};

inline constexpr ArchiveFormat FormatBZip2{0x02, L".bz2", CompressionMethod::BZip2, 36};
inline constexpr ArchiveFormat FormatGZip{0xEF, L".gz", CompressionMethod::Deflate, 36};
inline constexpr ArchiveFormat Format7z{0x07, L".7z", CompressionMethod::LZMA2, 95};
inline constexpr ArchiveFormat FormatTar{0xEE, L".tar", CompressionMethod::Copy, 33};
inline constexpr ArchiveFormat FormatWim{0xE6, L".wim", CompressionMethod::Copy, 1};
inline constexpr ArchiveFormat FormatXz{0x0C, L".xz", CompressionMethod::LZMA2, 60};
inline constexpr ArchiveFormat FormatZip{0x01, L".zip", CompressionMethod::Deflate, 77};

}  // namespace bit7z
