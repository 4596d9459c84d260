#include "os/net/trust_store.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "os/net/network.h"

namespace os {
namespace {

// What the trust folder holds: name, size and change time of each file.
using FolderStamp = std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>>;

FolderStamp StampOf(const std::filesystem::path& folder) {
  FolderStamp stamp;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct ::stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    stamp.emplace_back(it->path().filename().string(), static_cast<std::int64_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec));
  }
  std::sort(stamp.begin(), stamp.end());
  return stamp;
}

// A store of every certificate of the PEM text, with the chain rules that
// libcurl sets on a store of its own (trusted certificates first, a chain
// may end at any trusted certificate). Null when none parses.
X509_STORE* MakeStore(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = store ? BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())) : nullptr;
  int added = 0;
  if (bio) {
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
      X509_INFO* info = sk_X509_INFO_value(infos, i);
      if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    BIO_free(bio);
  }
  if (added == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

struct SharedStore {
  std::mutex mutex;
  bool made = false;
  FolderStamp stamp;
  X509_STORE* store = nullptr;  // one reference held here
};

SharedStore& Shared() {
  static SharedStore* shared = new SharedStore;  // used by connections until exit
  return *shared;
}

// The current store with a reference for the caller, or null.
X509_STORE* CurrentStore() {
  FolderStamp stamp = StampOf(TrustedCertificatesDir());
  SharedStore& shared = Shared();
  std::lock_guard lock(shared.mutex);
  if (!shared.made || stamp != shared.stamp) {
    X509_STORE* fresh = MakeStore(TrustStorePem());
    if (shared.store) X509_STORE_free(shared.store);
    shared.store = fresh;
    shared.stamp = std::move(stamp);
    shared.made = true;
  }
  if (shared.store && X509_STORE_up_ref(shared.store) != 1) return nullptr;
  return shared.store;
}

CURLcode InstallStore(CURL* /*curl*/, void* ssl_ctx, void* /*data*/) {
  X509_STORE* store = CurrentStore();
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  // The context takes its own reference.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  X509_STORE_free(store);
  return CURLE_OK;
}

}  // namespace

bool UseSharedTrustStore(CURL* curl) {
  bool ok = curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr) == CURLE_OK;
  ok = curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, nullptr) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, nullptr) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &InstallStore) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK && ok;
  return ok;
}

}  // namespace os
