// Dispatches notification records to member functions through static
// message maps: each map names its base map and a table of rows (notify
// type, control name or "" for any control, handler). A row naming the
// sender wins over a row for any control; the search walks up the base
// maps.
//
// Threads: UI thread only.
#pragma once
#include "ui/base/ui_string.h"
#include "ui/core/ui_event.h"

namespace DuiLib {

class CNotifyPump;

struct MessageMapEntry {
  const wchar_t* type;     // the notification type, compared with case
  const wchar_t* control;  // the sender's name; "" for any control
  // Null ends the table.
  void (*handler)(CNotifyPump* pump, UiNotifyMessage& msg);
};

struct MessageMap {
  const MessageMap* base;  // null at the root
  const MessageMapEntry* entries;
};

class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
  virtual const MessageMap* GetMessageMap() const;

  // Nothing in this program registers virtual windows, so every record
  // goes to the own maps.
  void DispatchNotify(UiNotifyMessage& msg);
  bool DispatchToMessageMaps(UiNotifyMessage& msg);
  static const MessageMapEntry* FindMessageEntry(const MessageMapEntry* table, const UiNotifyMessage& msg);
};

}  // namespace DuiLib
