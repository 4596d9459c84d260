// The test tree's server module of embedded objects ("fake_activex.dll"):
// its classes, the entry points that read what its objects did, and the
// hooks a test sets. Each object writes every call the host makes to the
// shared log as one word, in order.
#pragma once
#include <cstdint>

#include "os/com/unknown.h"
#include "os/gui/types.h"
#include "ui/ext/activex/browser_interfaces.h"

namespace fake_activex {

enum Kind : std::uint32_t {
  kWindowless = 1,       // windowless, IViewObjectEx (left half is its hit area), site set first
  kWindowed = 2,         // in its own window, IViewObject2 only
  kInvisible = 3,        // invisible at run time: never activated
  kFailingInit = 4,      // InitNew fails
  kBrowser = 5,          // a windowed browser with a document and events
  kFlash = 6,            // a windowed Flash object with events
  kPlainWindowless = 7,  // windowless without IViewObjectEx
  kThrowing = 8,         // throws out of DoVerb
};

constexpr os::Guid ClassOf(Kind kind) { return {0xFA4E0000u + kind, 0xAC71, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 0x42}}; }

// The entry points, looked up by name in the loaded module.
using LogFn = const char* (*)();  // "fake_log": the words so far
using ClearFn = void (*)();       // "fake_clear": empties the log
using LiveFn = int (*)();         // "fake_live": objects alive
using PainterFn = void (*)(os::HDC dc, const DuiLib::ole::RECTL* bounds);
using SetPainterFn = void (*)(PainterFn painter);  // "fake_set_painter"
using KeepSiteFn = void (*)(bool keep);            // "fake_keep_site": keep a site reference
using KeptSiteFn = os::IUnknown* (*)();            // "fake_kept_site": that reference
using DropSiteFn = void (*)();                     // "fake_drop_site": releases it
using DocumentFn = os::IUnknown* (*)();            // "fake_document": the last browser's document

}  // namespace fake_activex
