/*
 * Builds one libcurl share handle that pools the connection and TLS session caches of the easy
 * handles given to apply, with one mutex per kind of shared data. If libcurl rejects any setting,
 * the share is freed and apply does nothing.
 */
#include "transfer/teemo/connection_share.h"

namespace teemo {

ConnectionShare::ConnectionShare() {
  share_ = curl_share_init();
  if (!share_) return;
  // The unary plus turns these captureless lambdas into the plain function pointers libcurl takes.
  // The object comes back through CURLSHOPT_USERDATA, so it must keep its address.
  auto lock = +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionShare*>(self)->locks_[data].lock();
  };
  auto unlock =
      +[](CURL*, curl_lock_data data, void* self) { static_cast<ConnectionShare*>(self)->locks_[data].unlock(); };
  bool ok = curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock) == CURLSHE_OK &&
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock) == CURLSHE_OK &&
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

ConnectionShare::~ConnectionShare() {
  if (share_) curl_share_cleanup(share_);
}

void ConnectionShare::apply(CURL* curl) const {
  if (share_) curl_easy_setopt(curl, CURLOPT_SHARE, share_);
}

}  // namespace teemo
