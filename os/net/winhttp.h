// The WinHTTP service of the emulated machine: sessions, connections and
// requests with the call sequence and error codes the program relies on
// (open, connect, open request, add headers, send, write data, receive,
// query headers, query data available, read data, proxy settings).
//
// Built over libcurl's multi interface so that each call does the part of the
// exchange it does on Windows: WinHttpSendRequest connects (and fails when no
// server can be reached), WinHttpWriteData sends body bytes,
// WinHttpReceiveResponse waits for the final response's headers and
// WinHttpReadData streams the body (at most about 1 MiB is buffered).
// Requests follow the machine's network map and verify certificates against
// its trust store unless the request's security flags say otherwise.
//
// Text parameters are wide strings; structures hold std::wstring members
// instead of buffers the caller frees. Results follow Windows: false or null
// with the reason in os::LastError().
#pragma once
#include <cstdint>
#include <string>

#include "os/base/error.h"
#include "os/base/scoped.h"

namespace os {

struct WinHttpObject;
using HINTERNET = WinHttpObject*;
using INTERNET_PORT = std::uint16_t;

inline constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;

inline constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
inline constexpr DWORD INTERNET_SCHEME_HTTP = 1;
inline constexpr DWORD INTERNET_SCHEME_HTTPS = 2;

inline constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;

inline constexpr DWORD WINHTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
inline constexpr DWORD WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr DWORD WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA = 0x40000000;
inline constexpr DWORD WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON = 0x01000000;
inline constexpr DWORD WINHTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

inline constexpr DWORD WINHTTP_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT = 7;
inline constexpr DWORD WINHTTP_OPTION_SECURITY_FLAGS = 31;
inline constexpr DWORD WINHTTP_OPTION_URL = 34;
inline constexpr DWORD WINHTTP_OPTION_PROXY = 38;
inline constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

inline constexpr DWORD WINHTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD WINHTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD WINHTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD WINHTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD WINHTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD WINHTTP_QUERY_LOCATION = 33;
inline constexpr DWORD WINHTTP_QUERY_CUSTOM = 65535;
inline constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD WINHTTP_AUTOPROXY_AUTO_DETECT = 0x00000001;
inline constexpr DWORD WINHTTP_AUTOPROXY_CONFIG_URL = 0x00000002;
inline constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DHCP = 0x00000001;
inline constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DNS_A = 0x00000002;

// Error codes of the service.
inline constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr DWORD ERROR_WINHTTP_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr DWORD ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_WINHTTP_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr DWORD ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_WINHTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_WINHTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166;
inline constexpr DWORD ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT = 12167;
inline constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;
inline constexpr DWORD ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;
inline constexpr DWORD ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW = 12184;

struct URL_COMPONENTS {
  DWORD scheme = 0;  // INTERNET_SCHEME_HTTP or INTERNET_SCHEME_HTTPS
  std::wstring scheme_name;
  std::wstring host_name;
  INTERNET_PORT port = 0;
  std::wstring user_name;
  std::wstring password;
  std::wstring url_path;    // "/a/b" (at least "/")
  std::wstring extra_info;  // "?query#fragment"
};

struct WINHTTP_PROXY_INFO {
  DWORD access_type = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::wstring proxy;         // "host:port", or "http=host:port;https=host:port"
  std::wstring proxy_bypass;  // "<local>;*.corp;host"
};

struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
  bool auto_detect = false;
  std::wstring auto_config_url;
  std::wstring proxy;
  std::wstring proxy_bypass;
};

struct WINHTTP_AUTOPROXY_OPTIONS {
  DWORD flags = 0;
  DWORD auto_detect_flags = 0;
  std::wstring auto_config_url;
  bool auto_logon_if_challenged = false;
};

// Splits an http or https URL. False with ERROR_WINHTTP_INVALID_URL or
// ERROR_WINHTTP_UNRECOGNIZED_SCHEME.
bool WinHttpCrackUrl(std::wstring_view url, URL_COMPONENTS* components);

HINTERNET WinHttpOpen(const wchar_t* agent, DWORD access_type, const wchar_t* proxy, const wchar_t* proxy_bypass,
                      DWORD flags);
// Milliseconds; 0 means no limit. The receive time-out aborts a response that
// delivers no byte for that long.
bool WinHttpSetTimeouts(HINTERNET session, int resolve_ms, int connect_ms, int send_ms, int receive_ms);
// Records the server; no network traffic.
HINTERNET WinHttpConnect(HINTERNET session, const wchar_t* server, INTERNET_PORT port, DWORD reserved);
// The object name (path and query) is escaped as Windows does by default:
// blanks, control characters and non-ASCII bytes (UTF-8) become %XX.
HINTERNET WinHttpOpenRequest(HINTERNET connect, const wchar_t* verb, const wchar_t* object_name, const wchar_t* version,
                             const wchar_t* referrer, const wchar_t* const* accept_types, DWORD flags);
// WINHTTP_OPTION_SECURITY_FLAGS, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT and
// WINHTTP_OPTION_RECEIVE_TIMEOUT (buffer: DWORD) and WINHTTP_OPTION_PROXY
// (buffer: WINHTTP_PROXY_INFO) on a request, WINHTTP_OPTION_PROXY on a
// session. The response time-out (ms the headers may take after the request
// was sent) has no limit unless set, where Windows has 90 s by default. The
// receive time-out (ms one WinHttpQueryDataAvailable or WinHttpReadData may
// wait for body bytes; 0 no limit) is the session's unless set.
bool WinHttpSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
// WINHTTP_OPTION_URL on a request: its URL, and once the response has been
// received the URL of the resource that answered (after the redirects that
// were followed). A wide text; *buffer_length in bytes as for
// WinHttpQueryHeaders.
bool WinHttpQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* buffer_length);
// Header lines separated by CR LF; length in characters or (DWORD)-1 for a
// NUL-terminated text.
bool WinHttpAddRequestHeaders(HINTERNET request, const wchar_t* headers, DWORD length, DWORD modifiers);
// Connects and sends the request line and headers. The body length is
// total_length, else the Content-Length header, else optional_length; its
// bytes are the optional data followed by WinHttpWriteData calls. A request
// may be sent again (a new exchange) after a failure.
bool WinHttpSendRequest(HINTERNET request, const wchar_t* headers, DWORD headers_length, const void* optional,
                        DWORD optional_length, DWORD total_length, std::uintptr_t context);
bool WinHttpWriteData(HINTERNET request, const void* buffer, DWORD length, DWORD* written);
bool WinHttpReceiveResponse(HINTERNET request, void* reserved);
// Header texts are wide strings; *buffer_length is in bytes. A null or too
// small buffer gives ERROR_INSUFFICIENT_BUFFER and the size needed.
// RAW_HEADERS_CRLF is the final response's status line and header lines, each
// ending in CR LF, followed by an empty line.
bool WinHttpQueryHeaders(HINTERNET request, DWORD info_level, const wchar_t* name, void* buffer, DWORD* buffer_length,
                         DWORD* index);
// Waits until body bytes are available or the body has ended (0).
bool WinHttpQueryDataAvailable(HINTERNET request, DWORD* available);
bool WinHttpReadData(HINTERNET request, void* buffer, DWORD to_read, DWORD* read);
bool WinHttpCloseHandle(HINTERNET handle);
// Owns a session, connection or request handle.
using ScopedInternet = Scoped<HINTERNET, WinHttpCloseHandle>;

// The current user's proxy settings (the machine's network/proxy.txt).
bool WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);
// Automatic proxy configuration. Automatic detection finds nothing on the
// emulated machine. A configuration script is fetched from its URL; the
// first "PROXY host:port" or "DIRECT" that its FindProxyForURL returns is the
// answer (scripts that decide by URL are not evaluated).
bool WinHttpGetProxyForUrl(HINTERNET session, const wchar_t* url, const WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxy_info);

}  // namespace os
