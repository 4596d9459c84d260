/*
 * Finds a handler for a notification by walking the pump's message maps from the most derived to
 * the root and trying each map's table in turn. The base pump's own map is empty and has no base,
 * so it ends the walk.
 */
#include "ui/window/notify_pump.h"

#include "ui/core/control.h"

namespace DuiLib {
namespace {

constexpr MessageMapEntry kNoEntries[] = {{nullptr, nullptr, nullptr}};
constexpr MessageMap kPumpMap = {nullptr, kNoEntries};

}  // namespace

const MessageMap* CNotifyPump::GetMessageMap() const { return &kPumpMap; }

void CNotifyPump::DispatchNotify(UiNotifyMessage& msg) { DispatchToMessageMaps(msg); }

const MessageMapEntry* CNotifyPump::FindMessageEntry(const MessageMapEntry* table, const UiNotifyMessage& msg) {
  const MessageMapEntry* fallback = nullptr;
  const CUIString sender = msg.pSender ? msg.pSender->GetName() : CUIString();
  for (const MessageMapEntry* row = table; row->handler; ++row) {
    if (msg.sType != row->type) continue;
    if (sender == row->control) return row;
    // Among rows for any control, the last one in the table wins; a row naming the sender returns
    // at once.
    if (row->control[0] == L'\0') fallback = row;
  }
  return fallback;
}

bool CNotifyPump::DispatchToMessageMaps(UiNotifyMessage& msg) {
  for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
    if (const MessageMapEntry* row = FindMessageEntry(map->entries, msg)) {
      row->handler(this, msg);
      return true;
    }
  }
  return false;
}

}  // namespace DuiLib
