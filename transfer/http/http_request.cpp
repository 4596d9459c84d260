#include "transfer/http/http_request.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

#include "os/base/error.h"
#include "os/base/handle.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/file_contents.h"
#include "os/net/network.h"
#include "platform/report/reporter.h"
#include "transfer/http/winhttp_client.h"

namespace {

// A prefix of text cut at a UTF-8 character boundary, with a note of the full
// size when something was left out.
std::string Bounded(std::string_view text) {
  if (text.size() <= kCgiEventTextLimit) return std::string(text);
  std::size_t cut = kCgiEventTextLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}...({} bytes)", text.substr(0, cut), text.size());
}

std::int64_t NowMs() { return static_cast<std::int64_t>(os::GetSystemTimeAsFileTime() / 10000); }

// A service reply grows to kMaxServiceReplyBytes at most; beyond it the
// transfer is aborted.
size_t AppendBody(char* data, size_t size, size_t nmemb, void* userdata) {
  auto* response = static_cast<HttpResponse*>(userdata);
  if (response->body.size() + size * nmemb > kMaxServiceReplyBytes) return 0;
  response->body.append(data, size * nmemb);
  return size * nmemb;
}

size_t AppendHeader(char* data, size_t size, size_t nmemb, void* userdata) {
  static_cast<HttpResponse*>(userdata)->header.append(data, size * nmemb);
  return size * nmemb;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

// Creates (or empties) the file a download writes; null with the last error
// set when it cannot be opened.
os::ScopedHandle CreateTargetFile(const std::wstring& path) {
  return os::ScopedHandle(os::CreateFileW(path, os::GENERIC_WRITE, os::FILE_SHARE_READ, nullptr, os::CREATE_ALWAYS, 0));
}

// The last error of a file call that failed, never 0.
std::int32_t FileError(os::DWORD fallback) {
  const os::DWORD code = os::LastError();
  return static_cast<std::int32_t>(code != 0 ? code : fallback);
}

// Writes the bytes to the file; false with *error set when they cannot all be
// written.
bool WriteToFile(os::HANDLE file, const char* data, std::size_t size, std::int32_t* error) {
  os::DWORD written = 0;
  if (os::WriteFile(file, data, static_cast<os::DWORD>(size), &written) && written == size) return true;
  *error = FileError(os::ERROR_WRITE_FAULT);
  return false;
}

// libcurl's body sink of a download: the open target file and the error of a
// write that failed.
struct DownloadSink {
  os::HANDLE file = nullptr;
  std::int32_t error = 0;
};

size_t WriteBodyToFile(char* data, size_t size, size_t nmemb, void* userdata) {
  auto* sink = static_cast<DownloadSink*>(userdata);
  return WriteToFile(sink->file, data, size * nmemb, &sink->error) ? size * nmemb : 0;
}

// Runs a request whose own options are set, with what every request here
// shares: headers kept in response->header, no signals, the machine's network
// settings. Keeps the outcome and the status code, and cleans the handle up.
// A request whose network settings cannot all be applied is not made: it
// could otherwise reach the real host instead of the mapped one.
void Perform(CurlPtr curl, HttpResponse* response) {
  os::CurlNetworkSetup network;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_HEADERDATA, response);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, AppendHeader);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!network.Apply(c)) {
    response->error = CURLE_FAILED_INIT;
    return;
  }
  response->error = curl_easy_perform(c);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  response->http_code = static_cast<std::int32_t>(code);
  char* final_url = nullptr;
  if (code != 0 && curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
    response->final_url = final_url;
  curl.reset();
}

// Redirects of a download are followed, as the fallback client does: a
// bounded number of hops, http and https only and never from https down to
// http. The network map and certificate checks apply to every hop.
void FollowRedirects(CURL* c, const std::string& url) {
  const bool secure = url.size() >= 8 && os::EqualsNoCaseA(std::string_view(url).substr(0, 8), "https://");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxDownloadRedirects);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

// The response of a request that was never made, reported like any other.
HttpResponse NotSent(CgiMonitor& monitor, CURLcode error, int system_error = 0) {
  HttpResponse response;
  response.error = error;
  response.system_error = system_error;
  monitor.Report(response);
  return response;
}

}  // namespace

bool IsResourceStatus(std::int32_t http_code) { return http_code >= 200 && http_code <= 299; }

bool IsHttpSuccess(const HttpResponse& response, bool require_body) {
  return response.http_code <= 399 && response.error == 0 && (!require_body || !response.body.empty());
}

CgiMonitor::CgiMonitor(std::string url, const char* method, std::string_view body)
    : start_(NowMs()), url_(std::move(url)), method_(method), body_(Bounded(body)) {}

void CgiMonitor::Report(const HttpResponse& response) {
  kelvars_report::ReportParams params;
  params["cgi_request_url"] = url_;
  params["cgi_request_method"] = method_;
  params["cgi_request_comsume"] = std::to_string(NowMs() - start_);
  params["cgi_request_result"] = "0";
  if (response.http_code >= 400 || response.error != 0) {
    params["cgi_request_result"] = "-1";
    params["cgi_request_body"] = std::move(body_);
    params["cgi_request_http_code"] = std::to_string(response.http_code);
    params["cgi_request_error_code"] = std::to_string(response.error);
    params["cgi_request_response_body"] = Bounded(response.body);
    params["cgi_request_response_header"] = Bounded(response.header);
  }
  kelvars_report::Reporter::GetInstance()->Report("cgi_monitor", params);
}

HttpResponse CurlPost(const std::string& url, const std::string& body) {
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: ");
  headers = curl_slist_append(headers, fmt::format("Content-Length: {}", body.size()).c_str());
  headers = curl_slist_append(headers, fmt::format("{}: {}", kBusinessIdHeader, kBusinessId).c_str());
  HttpResponse response = CurlPostWithHeaders(url, headers, body);
  curl_slist_free_all(headers);
  return response;
}

HttpResponse CurlPostWithHeaders(const std::string& url, const curl_slist* headers, const std::string& body) {
  CgiMonitor monitor(url, "Post", body);
  HttpResponse response;
  CurlPtr curl(curl_easy_init());
  if (!curl) return NotSent(monitor, CURLE_FAILED_INIT);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // A service answers small and soon: a longer reply or a slower exchange
  // is refused instead of holding memory or the calling thread.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxServiceReplyBytes));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, os::GetNetworkTimeouts().service_timeout_ms);
  Perform(std::move(curl), &response);
  if (response.error == CURLE_WRITE_ERROR || response.error == CURLE_FILESIZE_EXCEEDED) {
    response.error = CURLE_FILESIZE_EXCEEDED;
    response.body.clear();
  }
  monitor.Report(response);
  return response;
}

HttpResponse CurlDownloadFile(const std::string& url, const std::wstring& path) {
  CgiMonitor monitor(url, "Download", "null");
  HttpResponse response;
  os::ScopedHandle file = CreateTargetFile(path);
  if (!file) {
    // The target cannot be written: no request is made. The file's error is
    // kept apart from libcurl's codes.
    return NotSent(monitor, CURLE_WRITE_ERROR, FileError(os::ERROR_WRITE_FAULT));
  }
  CurlPtr curl(curl_easy_init());
  if (!curl) return NotSent(monitor, CURLE_FAILED_INIT);
  CURL* c = curl.get();
  DownloadSink sink{file.get()};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBodyToFile);
  FollowRedirects(c, url);
  Perform(std::move(curl), &response);
  file.reset();
  if (sink.error != 0) {
    response.system_error = sink.error;
    response.error = CURLE_WRITE_ERROR;
  }
  // Only the resource itself is a download: a final answer that is not 2xx
  // (a redirect that could not be followed, 1xx) fails even below 400.
  if (response.error == CURLE_OK && !IsResourceStatus(response.http_code) && response.http_code < 400)
    response.error = CURLE_HTTP_RETURNED_ERROR;
  monitor.Report(response);
  return response;
}

HttpResponse CurlUploadFile(const std::string& url, const std::wstring& path) {
  HttpResponse response;
  CurlPtr curl(curl_easy_init());
  curl_mime* mime = curl ? curl_mime_init(curl.get()) : nullptr;
  auto free_mime = [&] {
    if (mime) curl_mime_free(mime);
    mime = nullptr;
  };
  if (mime) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, "cache-control:");
    curl_mime_data(part, "no-cache", CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "content-type:");
    curl_mime_data(part, "multipart/form-data", CURL_ZERO_TERMINATED);
  }

  // The file is streamed from disk as libcurl sends it: an archive of any
  // size never sits in memory whole.
  std::int32_t read_error = 0;
  os::ScopedHandle file(os::CreateFileW(path, os::GENERIC_READ, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING, 0));
  std::int64_t size = -1;
  if (!file || !os::GetFileSizeEx(file.get(), &size)) read_error = FileError(os::ERROR_READ_FAULT);

  CgiMonitor monitor(url, "Post", "");
  if (!curl || !mime) {
    free_mime();
    return NotSent(monitor, CURLE_FAILED_INIT);
  }
  if (read_error != 0) {
    // An unreadable file is not uploaded as an empty part.
    free_mime();
    return NotSent(monitor, CURLE_READ_ERROR, read_error);
  }
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, "file");
  curl_mime_filename(part, "data");
  curl_mime_data_cb(
      part, size,
      +[](char* buffer, size_t item_size, size_t items, void* arg) -> size_t {
        const std::size_t want = std::min<std::size_t>(item_size * items, 1u << 30);
        os::DWORD read = 0;
        if (!os::ReadFile(static_cast<os::HANDLE>(arg), buffer, static_cast<os::DWORD>(want), &read))
          return CURL_READFUNC_ABORT;
        return read;
      },
      +[](void* arg, curl_off_t offset, int origin) -> int {
        const os::DWORD method = origin == SEEK_CUR   ? os::FILE_CURRENT
                                 : origin == SEEK_END ? os::FILE_END
                                                      : os::FILE_BEGIN;
        return os::SetFilePointerEx(static_cast<os::HANDLE>(arg), offset, nullptr, method) ? CURL_SEEKFUNC_OK
                                                                                           : CURL_SEEKFUNC_FAIL;
      },
      nullptr, file.get());

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  // The answer is not kept.
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t nmemb, void*) { return size * nmemb; });
  Perform(std::move(curl), &response);
  free_mime();
  monitor.Report(response);
  return response;
}

HttpResponse WinHttpPost(const std::string& url, const std::string& body, const std::string& content_type) {
  CgiMonitor monitor(url, "Post", body);
  HttpResponse response;
  WinHttpClient client(os::Utf8ToWide(url), nullptr);
  client.SetRequestData(body);
  client.SetMaxBody(kMaxServiceReplyBytes);
  client.SetTotalTimeout(os::GetNetworkTimeouts().service_timeout_ms);
  client.SetRequestHeaders(fmt::format(L"Content-Length: {}\r\nContent-Type: {}\r\n{}: {}\r\n", body.size(),
                                       os::Utf8ToWide(content_type), os::Utf8ToWide(kBusinessIdHeader),
                                       os::Utf8ToWide(kBusinessId)));
  client.SendHttpRequest(false, L"POST");
  response.http_code = static_cast<std::int32_t>(std::wcstol(client.GetStatusCode().c_str(), nullptr, 10));
  response.body = os::WideToUtf8(client.GetResponseText());
  response.header = os::WideToUtf8(client.GetResponseHeaders());
  response.error = static_cast<std::int32_t>(client.GetLastError());
  monitor.Report(response);
  return response;
}

HttpResponse WinHttpDownloadFile(const std::string& url, const std::wstring& path,
                                 std::function<void(double)> progress) {
  std::wstring wide_url = os::Utf8ToWide(url);
  CgiMonitor monitor(os::WideToUtf8(wide_url), "Download", "null");
  HttpResponse response;
  WinHttpClient client(wide_url, std::move(progress));

  // The body goes to the file as it arrives; the file is opened with the
  // first bytes.
  os::ScopedHandle file;
  std::int32_t file_error = 0;
  auto open_file = [&]() -> bool {
    if (file) return true;
    file = CreateTargetFile(path);
    if (!file) file_error = FileError(os::ERROR_WRITE_FAULT);
    return static_cast<bool>(file);
  };
  client.SetBodySink([&](const char* data, std::size_t size) {
    if (!open_file() || !WriteToFile(file.get(), data, size, &file_error)) {
      client.SetLastError(static_cast<os::DWORD>(file_error));
      return false;
    }
    return true;
  });
  client.SendHttpRequest(true, L"GET");

  response.header = os::WideToUtf8(client.GetResponseHeaders());
  response.http_code = static_cast<std::int32_t>(std::wcstol(client.GetStatusCode().c_str(), nullptr, 10));
  response.error = static_cast<std::int32_t>(client.GetLastError());
  response.final_url = os::WideToUtf8(client.GetFinalUrl());
  // As for CurlDownloadFile: only a 2xx of the resource is a download.
  if (response.error == 0 && !IsResourceStatus(response.http_code) && response.http_code < 400)
    response.error = static_cast<std::int32_t>(response.http_code >= 300 ? os::ERROR_WINHTTP_REDIRECT_FAILED
                                                                         : os::ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  // A successful empty body still leaves the (empty) file behind.
  if (!file && file_error == 0 && response.error == 0 && response.http_code <= 399 && !open_file()) {
    response.error = file_error;
  }
  file.reset();
  response.system_error = file_error;
  monitor.Report(response);
  return response;
}
