// The analytics client's process-wide state, shared by the files of
// PellixClient. Created on first use and never destroyed: events may be
// reported while the process exits, after static objects have gone.
#pragma once
#include <shared_mutex>

#include "report/pellix/pellix_client.h"

namespace Pellix::detail {

struct SdkState {
  // Written by InitSDK only (main thread, before reporting starts); read
  // everywhere without a lock.
  PellixConfig config;
  // Guards common and getters: set_* write under the exclusive lock; Report
  // reads under the shared one.
  std::shared_mutex params_mutex;
  PellixClient::Params common;
  PellixClient::ParamGetters getters;
};

SdkState& State();

}  // namespace Pellix::detail
