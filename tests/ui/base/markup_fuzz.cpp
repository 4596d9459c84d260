// Fuzz target of the markup parser: the input is a UTF-8 skin layout. A
// document that loads is walked whole, reading every attribute by index and
// by name. Built as a libFuzzer target by run-ui-fuzz.sh (KELVARS_LIBFUZZER)
// and run over generated inputs by fuzz_smoke_test.cpp.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/base/markup.h"

int FuzzMarkup(const std::uint8_t* data, std::size_t size) {
  using namespace DuiLib;
  CMarkup markup;
  if (!markup.LoadFromMem(data, size)) return 0;
  std::vector<CMarkupNode> pending{markup.GetRoot()};
  while (!pending.empty()) {
    CMarkupNode node = pending.back();
    pending.pop_back();
    if (!node.IsValid()) continue;
    volatile std::size_t touched = 0;
    for (const wchar_t* p = node.GetName(); *p; ++p) touched = touched + 1;
    const int count = node.GetAttributeCount();
    for (int i = -1; i <= count; ++i) {
      wchar_t value[8];
      const wchar_t* name = node.GetAttributeName(i);
      for (const wchar_t* p = node.GetAttributeValue(i); *p; ++p) touched = touched + 1;
      node.GetAttributeValue(name, value, sizeof value / sizeof value[0]);
    }
    pending.push_back(node.GetSibling());
    pending.push_back(node.GetChild());
  }
  return 0;
}

#ifdef KELVARS_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return FuzzMarkup(data, size); }
#endif
