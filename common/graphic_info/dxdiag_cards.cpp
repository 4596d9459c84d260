/*
 * Runs dxdiag to write a text dump into the installer's temporary folder and reads the dump back.
 * If the dump starts with a UTF-16LE byte order mark it is converted to UTF-8. The "Display
 * Devices" section is then parsed into one record per card.
 */
#include "common/graphic_info/dxdiag_cards.h"

#include <optional>
#include <sstream>

#include "common/graphic_info/gpu_vendor.h"
#include "os/base/text.h"
#include "os/file/file_contents.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"
#include "platform/shell_start.h"

namespace {

// Everything after the first colon, with a trailing carriage return dropped; a line without a
// colon gives empty text. For example "Card name: X\r" gives " X".
std::string AfterColon(const std::string& line) {
  const auto colon = line.find(':');
  std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

// The dump as UTF-8: UTF-16LE when it starts with its byte order mark.
std::string DumpText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return os::WideToUtf8(os::Utf16leToWide(bytes.data() + 2, bytes.size() - 2));
  }
  return bytes;
}

}  // namespace

std::vector<DisplayCardInfo> ParseDxdiagDump(const std::string& text) {
  std::vector<DisplayCardInfo> cards;
  std::istringstream in(text);
  std::string line;
  bool in_section = false;
  std::optional<DisplayCardInfo> card;
  while (std::getline(in, line)) {
    // Every line up to and including the first one containing "Display Devices" is skipped.
    if (!in_section) {
      in_section = ContainsNoCase(line, "Display Devices");
      continue;
    }
    // A new "Card name:" line discards any card still open, and lines seen before the first card
    // name are ignored.
    if (ContainsNoCase(line, "Card name:")) {
      card = DisplayCardInfo{};
      card->name = AfterColon(line);
    } else if (ContainsNoCase(line, "Manufacturer:")) {
      if (card) card->manufacturer = AfterColon(line);
    } else if (ContainsNoCase(line, "Driver Version:")) {
      if (card) card->driver_version = AfterColon(line);
    } else if (ContainsNoCase(line, "Driver Date/Size:")) {
      if (card) {
        std::string date = AfterColon(line);
        if (const auto comma = date.find(','); comma != std::string::npos) date.resize(comma);
        card->driver_date = date;
        // A card is emitted only on its "Driver Date/Size:" line, so a card lacking that line
        // never reaches the result.
        cards.push_back(*card);
        card.reset();
      }
    } else if (ContainsNoCase(line, "Sound Devices")) {
      // The section ends at the sound devices heading; any cards after that point are not read.
      break;
    }
  }
  return cards;
}

std::wstring MakeDxdiagLogName(const std::wstring& program_name) {
  // For example "app.exe" gives "app_dxdiag.log".
  return ReplaceAllW(program_name, L".exe", L"_") + L"dxdiag.log";
}

std::vector<DisplayCardInfo> ReadDxdiagCards() {
  const std::wstring path =
      os::wpath::Join(MultiInst::Instance().GetInstallerTempDir(0), MakeDxdiagLogName(GetModuleName()));
  // A nonzero result from the wait is taken as failure, and no dump is read.
  if (ShellExecuteAndWait(L"dxdiag", L"/t " + path, true, L"", os::SW_SHOWNORMAL, 0xFFFFFFFFu) != 0) return {};
  std::string bytes;
  if (os::ReadWholeFile(path, bytes) != os::FileReadStatus::kOk) return {};
  return ParseDxdiagDump(DumpText(bytes));
}
