#include "report/pellix/transport_mgr.h"

TransportMgr* TransportMgr::GetInstance() {
  // Never destroyed: shut-down and late reporters may still reach it.
  static TransportMgr* instance = new TransportMgr;
  return instance;
}

void TransportMgr::Start() {
  if (!stopped_.load()) running_ = true;
}

void TransportMgr::Stop() {
  std::call_once(stop_once_, [this] {
    running_ = false;
    stopped_ = true;
  });
}
