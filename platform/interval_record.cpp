/*
 * Builds the record of a periodic job; an empty name leaves registry_key empty, so nothing is
 * stored.
 */
#include "platform/interval_record.h"

#include "platform/component_type.h"
#include "platform/multi_inst.h"

IntervalRecord MakeIntervalRecord(std::wstring_view name) {
  IntervalRecord record;
  record.name = std::wstring(name);
  if (!name.empty()) record.registry_key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther) + L"\\Duration";
  return record;
}
