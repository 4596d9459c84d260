// The connections and TLS sessions one downloader keeps between its
// requests: the file-information request, the slices and the later runs of
// the same downloader take an open connection to the same server from here
// instead of opening (and handshaking) one each; a new connection resumes
// the TLS session of an earlier one. Connections a transfer ended early
// are closed by libcurl, not kept.
//
// Threads: the handles that use it may work on several threads at once
// (the run's task thread, a file-information request); libcurl takes the
// locks here around each use. The owner releases it after every handle
// that uses it is gone.
#pragma once
#include <curl/curl.h>

#include <mutex>

namespace teemo {

class ConnectionShare {
 public:
  ConnectionShare();
  ~ConnectionShare();
  ConnectionShare(const ConnectionShare&) = delete;
  ConnectionShare& operator=(const ConnectionShare&) = delete;

  // Makes the handle use the shared connections; without a share (libcurl
  // refused one) the handle keeps its own.
  void apply(CURL* curl) const;

 private:
  CURLSH* share_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

}  // namespace teemo
