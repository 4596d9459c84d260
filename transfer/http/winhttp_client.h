// One synchronous HTTP(S) request through the WinHTTP service: the fallback
// transport of the installer. A client is made for one URL, given its request
// data and headers, sends one request and is read from its fields.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/net/winhttp.h"

class WinHttpClient {
 public:
  using ProgressFunction = std::function<void(double)>;
  // Receives the response body piece by piece instead of the client keeping
  // it; returning false aborts the read with the error set by the sink.
  using BodySink = std::function<bool(const char* data, std::size_t size)>;

  WinHttpClient(std::wstring url, ProgressFunction progress);
  ~WinHttpClient();
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  void SetRequestData(std::string data) { request_data_ = std::move(data); }
  // Extra request header lines, each ending in CR LF.
  void SetRequestHeaders(std::wstring headers) { request_headers_ = std::move(headers); }
  // Streams the body to the sink (the body field then stays empty).
  void SetBodySink(BodySink sink) { body_sink_ = std::move(sink); }
  // Records an error of the body sink (a file that cannot be written).
  void SetLastError(os::DWORD code) { last_error_ = code; }
  // A body longer than this many bytes is refused: the read stops with
  // ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW and the body is dropped (0: none).
  void SetMaxBody(std::uint64_t bytes) { max_body_ = bytes; }
  // The request, its attempts and the reading of its body end after this
  // many milliseconds with ERROR_WINHTTP_TIMEOUT (0: no limit), also when
  // the body stops arriving altogether.
  void SetTotalTimeout(long ms) { total_timeout_ms_ = ms; }

  // Runs one request with the verb "GET"/"POST" ("get"/"post" are accepted).
  // With keep_bytes false the body is also decoded into the response text.
  void SendHttpRequest(bool keep_bytes, std::wstring_view verb);

  // The status text, or "404" when no response was received.
  std::wstring GetStatusCode() const;
  void ReportProgress(std::uint64_t received);

  const std::wstring& GetResponseHeaders() const { return response_headers_; }
  const std::wstring& GetResponseText() const { return response_text_; }
  const std::string& GetBody() const { return body_; }
  std::uint64_t GetBodyLength() const { return body_length_; }
  std::uint64_t GetContentLength() const { return content_length_; }
  const std::wstring& GetCharset() const { return charset_; }
  const std::wstring& GetHost() const { return host_; }
  // The URL of the resource that answered, after redirects (empty before a
  // response arrived).
  const std::wstring& GetFinalUrl() const { return final_url_; }
  os::DWORD GetLastError() const { return last_error_; }

 private:
  // The phases of SendHttpRequest, in order. Each failing phase records its
  // error in last_error_.
  // Clears the last request's error, starts the deadline and checks the URL
  // and the verb (its upper-case form in verb).
  bool BeginRequest(std::wstring_view verb_in, std::wstring& verb);
  // Opens the session on first use and applies the time-outs.
  bool EnsureSession();
  // Connects to the URL's host and opens the request with the caller's
  // headers; the handles go to connect and request.
  bool OpenRequest(const std::wstring& verb, os::ScopedInternet& connect, os::ScopedInternet& request);
  // One try to send: when no server takes the request, the user's proxy
  // settings are applied (a proxy script is tried at once, a named proxy
  // serves the next try). True when the request went out.
  bool SendAttempt(os::HINTERNET request, os::DWORD data_length);
  // Writes the request data and waits for the response's headers.
  bool AwaitResponse(os::HINTERNET request, os::DWORD data_length);
  // Takes headers, charset, length and status, then the body.
  void ReadResponse(os::HINTERNET request, bool keep_bytes);
  bool ReadBody(os::HINTERNET request);
  void DecodeBody();
  // Whether the total time-out has passed (recording the error when so).
  bool PastDeadline();
  // Milliseconds left before the deadline (0 without one).
  os::DWORD MsLeft() const;

  os::HINTERNET session_ = nullptr;
  // Certificates are verified; a client may only turn that off explicitly.
  bool verify_certificates_ = true;
  std::wstring url_;
  std::wstring host_;
  std::wstring final_url_;
  std::wstring response_headers_;
  std::wstring response_text_;
  std::wstring charset_ = L"utf-8";
  std::string body_;
  std::uint64_t body_length_ = 0;
  ProgressFunction progress_;
  BodySink body_sink_;
  std::uint64_t content_length_ = 0;
  std::string request_data_;
  std::wstring request_headers_;
  os::DWORD last_error_ = 0;
  std::wstring status_;
  std::wstring user_agent_ = L"varorud_idarova";
  bool skip_charset_ = false;
  int resolve_timeout_ = 0;
  int connect_timeout_ = 60000;
  int send_timeout_ = 30000;
  int receive_timeout_ = 30000;
  std::uint64_t max_body_ = 0;
  long total_timeout_ms_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

// Searches text for a pattern of the compact dialect: braces mark the one
// captured group, [..] a character class ("\-" a literal minus), '+' one or
// more, '*' zero or more, '\' escapes the next character. Case-insensitive;
// captures keep the letter case of the text and are added to out unless an
// equal one (ignoring case) is already there. False when the pattern or the
// text is empty or the pattern does not parse.
bool MatchHeaderPattern(std::wstring_view pattern, std::wstring_view text, std::vector<std::wstring>& out);
