/*
 * Maps virtual keys to set-1 scan codes and scan codes to key names for one fixed layout, from
 * constant tables with no state. MapVirtualKeyExW tries ranges first (letters, digit row, pad
 * digits, F1 to F12) and then searches kScanOf. GetKeyNameTextW builds a 9-bit scan code from
 * lParam, looks it up in kNames and falls back to RuleName.
 */
#include "os/gui/window/key_names.h"

#include <cwchar>
#include <string_view>

#include "os/gui/window/defs.h"

namespace os {
namespace {

struct VkScan {
  UINT vk;
  UINT scan;
};

// Virtual key -> set-1 scan code.
constexpr VkScan kScanOf[] = {
    {VK_BACK, 0x0E},       {VK_TAB, 0x0F},     {VK_RETURN, 0x1C}, {VK_SHIFT, 0x2A},  {VK_CONTROL, 0x1D},
    {VK_MENU, 0x38},       {VK_CAPITAL, 0x3A}, {VK_ESCAPE, 0x01}, {VK_SPACE, 0x39},  {VK_PRIOR, 0x49},
    {VK_NEXT, 0x51},       {VK_END, 0x4F},     {VK_HOME, 0x47},   {VK_LEFT, 0x4B},   {VK_UP, 0x48},
    {VK_RIGHT, 0x4D},      {VK_DOWN, 0x50},    {VK_INSERT, 0x52}, {VK_DELETE, 0x53}, {VK_DECIMAL, 0x53},
    {0x6A, 0x37},          {0x6B, 0x4E},       {0x6D, 0x4A},      {0x6F, 0x35},      {0x90, 0x45},
    {0x91, 0x46},          {0xBA, 0x27},       {0xBB, 0x0D},      {0xBC, 0x33},      {0xBD, 0x0C},
    {VK_OEM_PERIOD, 0x34}, {0xBF, 0x35},       {0xC0, 0x29},      {0xDB, 0x1A},      {0xDC, 0x2B},
    {0xDD, 0x1B},          {0xDE, 0x28},
};

// The numeric pad's digits 0 to 9.
constexpr UINT kPadScan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// The letter row scan codes of 'A' to 'Z'.
constexpr UINT kLetterScan[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The extended bit 0x100 keeps keys apart that share a low byte, such as 0x48 "Num 8" and 0x148
// "Up".
struct ScanName {
  UINT scan;  // with 0x100 for the extended keys
  std::wstring_view name;
};

constexpr ScanName kNames[] = {
    {0x01, L"Esc"},         {0x0C, L"-"},           {0x0D, L"="},          {0x0E, L"Backspace"},
    {0x0F, L"Tab"},         {0x1A, L"["},           {0x1B, L"]"},          {0x1C, L"Enter"},
    {0x1D, L"Ctrl"},        {0x27, L";"},           {0x28, L"'"},          {0x29, L"`"},
    {0x2A, L"Shift"},       {0x2B, L"\\"},          {0x33, L","},          {0x34, L"."},
    {0x35, L"/"},           {0x36, L"Right Shift"}, {0x37, L"Num *"},      {0x38, L"Alt"},
    {0x39, L"Space"},       {0x3A, L"Caps Lock"},   {0x45, L"Pause"},      {0x46, L"Scroll Lock"},
    {0x47, L"Num 7"},       {0x48, L"Num 8"},       {0x49, L"Num 9"},      {0x4A, L"Num -"},
    {0x4B, L"Num 4"},       {0x4C, L"Num 5"},       {0x4D, L"Num 6"},      {0x4E, L"Num +"},
    {0x4F, L"Num 1"},       {0x50, L"Num 2"},       {0x51, L"Num 3"},      {0x52, L"Num 0"},
    {0x53, L"Num Del"},     {0x57, L"F11"},         {0x58, L"F12"},        {0x11C, L"Num Enter"},
    {0x11D, L"Right Ctrl"}, {0x135, L"Num /"},      {0x138, L"Right Alt"}, {0x145, L"Num Lock"},
    {0x147, L"Home"},       {0x148, L"Up"},         {0x149, L"Page Up"},   {0x14B, L"Left"},
    {0x14D, L"Right"},      {0x14F, L"End"},        {0x150, L"Down"},      {0x151, L"Page Down"},
    {0x152, L"Insert"},     {0x153, L"Delete"},
};

// Letters, the digit row and F1 to F10 are named by rule.
bool RuleName(UINT scan, wchar_t* out, std::size_t room) {
  // A letter's index in kLetterScan gives its character, e.g. 0x1E at index 0 gives 'A'. The digit
  // row runs 0x02 to 0x0A for '1' to '9', with 0x0B for '0'. Scan 0x3F gives "F5". A swprintf
  // result that does not fit returns negative, which counts as no name.
  for (std::size_t i = 0; i < std::size(kLetterScan); ++i) {
    if (kLetterScan[i] == scan) return std::swprintf(out, room, L"%lc", static_cast<wint_t>(L'A' + i)) > 0;
  }
  if (scan >= 0x02 && scan <= 0x0B) {
    return std::swprintf(out, room, L"%lc", static_cast<wint_t>(scan == 0x0B ? L'0' : L'1' + (scan - 0x02))) > 0;
  }
  if (scan >= 0x3B && scan <= 0x44) return std::swprintf(out, room, L"F%u", scan - 0x3A) > 0;
  return false;
}

}  // namespace

HKL GetKeyboardLayout(DWORD /*thread_id*/) {
  return reinterpret_cast<HKL>(std::uintptr_t{0x04090409});  // English (United States)
}

UINT MapVirtualKeyExW(UINT code, UINT map_type, HKL /*layout*/) {
  if (map_type != MAPVK_VK_TO_VSC) return 0;
  // Letter and digit-row keys are tested first, since their vk values are their characters.
  if (code >= 'A' && code <= 'Z') return kLetterScan[code - 'A'];
  if (code == '0') return 0x0B;
  if (code >= '1' && code <= '9') return 0x02 + (code - '1');
  if (code >= static_cast<UINT>(VK_NUMPAD0) && code <= static_cast<UINT>(VK_NUMPAD9))
    return kPadScan[code - VK_NUMPAD0];
  // F1 to F10 are consecutive in both vk and scan code, so VK_F1 + 4 gives 0x3B + 4 = 0x3F.
  if (code >= static_cast<UINT>(VK_F1) && code <= static_cast<UINT>(VK_F1) + 9) return 0x3B + (code - VK_F1);
  if (code == static_cast<UINT>(VK_F1) + 10) return 0x57;
  if (code == static_cast<UINT>(VK_F12)) return 0x58;
  for (const VkScan& entry : kScanOf) {
    if (entry.vk == code) return entry.scan;
  }
  return 0;
}

int GetKeyNameTextW(LONG lParam, wchar_t* buffer, int size) {
  if (!buffer || size < 1) return 0;
  // Bits 16 to 23 give the scan code and bit 24 adds 0x100: lParam 0x148 << 16 sets bit 24 and low
  // byte 0x48, giving 0x148, "Up".
  const UINT scan = (static_cast<UINT>(lParam) >> 16 & 0xFF) | ((static_cast<UINT>(lParam) & (1u << 24)) ? 0x100 : 0);
  // Eight characters hold the longest rule name, "F10", with its NUL.
  wchar_t rule[8] = {};
  std::wstring_view name;
  for (const ScanName& entry : kNames) {
    if (entry.scan == scan) name = entry.name;
  }
  // Extended twins of plain keys (Right Ctrl aside) that the table does not
  // list are named as the plain key.
  if (name.empty() && RuleName(scan & 0xFF, rule, std::size(rule))) name = rule;
  if (name.empty()) {
    buffer[0] = 0;
    return 0;
  }
  // Names are cut to fit: size 4 with "Backspace" copies "Bac", writes the NUL at index 3 and
  // returns 3.
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
  name.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace os
