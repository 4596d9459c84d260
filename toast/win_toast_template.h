// Toast content: the template a caller fills, and its composition into the
// XML document that the notification service shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "os/base/com.h"
#include "os/shell/xml_dom.h"

namespace WinToastLib {

// The running system's version, as the composition rules ask for it.
struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

class WinToastTemplate {
 public:
  enum WinToastTemplateType : std::int32_t {
    ImageAndText01 = 0,
    ImageAndText02 = 1,
    ImageAndText03 = 2,
    ImageAndText04 = 3,
    Text01 = 4,
    Text02 = 5,
    Text03 = 6,
    Text04 = 7,
  };
  enum class AudioMode : std::int32_t { Normal = 0, Silent = 1, Looping = 2 };
  enum class ToastDuration : std::int32_t { Unset = 0, Short = 1, Long = 2 };
  enum class CropHint : std::int32_t { NoCrop = 0, Circle = 1 };

  // One empty text line per line of the template type.
  explicit WinToastTemplate(std::int32_t type);

  // Replaces the line at that position; a position past the end is ignored.
  void setLine(std::size_t position, std::wstring text);
  // One of the 26 system sounds (0 to 25); other values leave audioPath as
  // it is.
  void setSystemSound(std::int32_t value);
  // The text of a system sound, empty for values outside 0 to 25.
  static std::wstring systemSoundPath(std::int32_t value);

  std::vector<std::wstring> texts;
  std::vector<std::wstring> actionLabels;
  std::wstring imagePath;
  std::wstring heroImagePath;
  bool heroInline = false;
  std::wstring audioPath;
  std::wstring attributionText;
  std::wstring scenario = L"Default";
  std::int64_t expirationMs = 0;
  AudioMode audioMode = AudioMode::Normal;
  std::int32_t templateType;
  ToastDuration duration = ToastDuration::Unset;
  CropHint cropHint = CropHint::NoCrop;
};

// Longest source text of the main image, terminator included.
inline constexpr std::size_t kMaxImageSourceChars = 260;

// Edits the service's starting document of the template's type in place.
// The first failing step ends it with its result; an image path too long for
// the image source gives HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER).
os::HRESULT composeToastXml(os::XmlDocument& document, const WinToastTemplate& toast, const OsVersion& version);

}  // namespace WinToastLib
