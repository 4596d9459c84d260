// HTTP(S) requests of the installer outside the segmented downloader. Four
// functions use libcurl (the primary road), two the WinHTTP client (the
// fallback). Each is synchronous, keeps no shared state and reports one
// "cgi_monitor" event for its request.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct curl_slist;

struct HttpResponse {
  std::string body;
  std::string header;
  std::int32_t http_code = 0;
  // 0, or the libcurl result code (Curl functions), or the last Windows error
  // the WinHTTP client recorded (WinHttp functions).
  std::int32_t error = 0;
  // The Windows error of a local file that could not be opened, read or
  // written. The Curl functions then set error to CURLE_WRITE_ERROR
  // (download) or CURLE_READ_ERROR (upload), so error always holds a libcurl
  // code there.
  std::int32_t system_error = 0;
  // The URL of the resource that answered, after the redirects that were
  // followed (empty when no response arrived).
  std::string final_url;
};

// The callers' success rule: status at most 399, no error and, for requests
// whose answer the caller reads (every POST), a body. The two downloads set
// an error for a final status below 400 that is not 2xx, so a download
// passes only with the resource itself.
bool IsHttpSuccess(const HttpResponse& response, bool require_body);
// Whether a status is one of the resource itself (2xx).
bool IsResourceStatus(std::int32_t http_code);

// The largest service reply a POST keeps (CurlPost, CurlPostWithHeaders,
// WinHttpPost). A longer one, announced or arriving, fails the request with
// CURLE_FILESIZE_EXCEEDED (libcurl) or ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW
// (WinHTTP) and an empty body. The POSTs also end after the machine's
// service time limit (os::NetworkTimeouts::service_timeout_ms).
inline constexpr std::size_t kMaxServiceReplyBytes = 16u << 20;

// Redirect hops a download follows.
inline constexpr long kMaxDownloadRedirects = 10;

// The installer's business id, sent with every service POST.
inline constexpr char kBusinessIdHeader[] = "Zuz-Access-Businessid";
inline constexpr char kBusinessId[] = "xt_xkm";

// At most this many bytes of a request body, response body or response
// header go into a failure event.
inline constexpr std::size_t kCgiEventTextLimit = 4096;

HttpResponse CurlPost(const std::string& url, const std::string& body);
// The header list stays the caller's: it is neither changed nor freed.
HttpResponse CurlPostWithHeaders(const std::string& url, const curl_slist* headers, const std::string& body);
// GET straight into the file (a Windows path).
HttpResponse CurlDownloadFile(const std::string& url, const std::wstring& path);
// Multipart form upload of the file (a Windows path), streamed from disk.
HttpResponse CurlUploadFile(const std::string& url, const std::wstring& path);
// GET through the WinHTTP client, streamed into the file; progress receives
// the percentage received (may be empty).
HttpResponse WinHttpDownloadFile(const std::string& url, const std::wstring& path,
                                 std::function<void(double)> progress);
// POST through the WinHTTP client with the given Content-Type value.
HttpResponse WinHttpPost(const std::string& url, const std::string& body, const std::string& content_type);

// The per-request record of the "cgi_monitor" event.
class CgiMonitor {
 public:
  CgiMonitor(std::string url, const char* method, std::string_view body);
  // Builds and queues the event for a finished request.
  void Report(const HttpResponse& response);

 private:
  std::int64_t start_;
  std::string url_;
  const char* method_;
  std::string body_;  // already bounded
};
