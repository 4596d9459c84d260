/*
 * Implements the WinHTTP client and the small case-insensitive pattern matcher it uses to pick
 * values out of raw response headers. SendHttpRequest runs its phases in order: BeginRequest
 * clears the error and starts the deadline, EnsureSession opens or reuses the session, and
 * OpenRequest makes the connect and request handles. Then up to three rounds of SendAttempt and
 * AwaitResponse run before ReadResponse takes the headers, charset, length, status and body. Every
 * phase writes its failures into last_error_, which an arriving response clears again. A pattern
 * is parsed into items once per search and matched by backtracking recursion, taking the leftmost
 * match at each position.
 */
#include "transfer/http/winhttp_client.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <utility>

#include "os/base/text.h"

namespace {

// ---- the header pattern dialect -------------------------------------------

struct PatternItem {
  // kChar is a literal, kClass a bracket class, kAny the dot; kOpen and kClose are the group's
  // brackets, which consume no text.
  enum Kind { kChar, kClass, kAny, kOpen, kClose } kind = kChar;
  wchar_t ch = 0;
  // Inclusive (low, high) pairs; a single character is stored as a pair of itself, so "[a-z_]"
  // gives (a,z) and (_,_).
  std::vector<std::pair<wchar_t, wchar_t>> ranges;
  bool negate = false;
  wchar_t quant = 0;  // 0, '+', '*' or '?'
};

wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

// Nullopt for any malformed pattern: a second '{', a '{' after '}', a '}' without '{', a
// quantifier after nothing, after a bracket or after another quantifier, a trailing '\', an
// unterminated or empty class, a reversed range, or an unclosed group.
std::optional<std::vector<PatternItem>> ParsePattern(std::wstring_view p) {
  std::vector<PatternItem> items;
  int opens = 0, closes = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    wchar_t c = p[i];
    PatternItem item;
    if (c == L'{') {
      if (opens++ || closes) return std::nullopt;
      item.kind = PatternItem::kOpen;
      items.push_back(std::move(item));
      continue;
    }
    if (c == L'}') {
      if (!opens || closes++) return std::nullopt;
      item.kind = PatternItem::kClose;
      items.push_back(std::move(item));
      continue;
    }
    if (c == L'+' || c == L'*' || c == L'?') {
      if (items.empty() || items.back().kind == PatternItem::kOpen || items.back().kind == PatternItem::kClose ||
          items.back().quant)
        return std::nullopt;
      items.back().quant = c;
      continue;
    }
    if (c == L'\\') {
      if (++i == p.size()) return std::nullopt;
      // An escaped character is always a literal, so "\." matches only a dot and "\[" only a
      // bracket.
      item.ch = p[i];
    } else if (c == L'.') {
      item.kind = PatternItem::kAny;
    } else if (c == L'[') {
      item.kind = PatternItem::kClass;
      ++i;
      if (i < p.size() && p[i] == L'^') {
        item.negate = true;
        ++i;
      }
      bool closed = false;
      while (i < p.size()) {
        wchar_t a = p[i];
        if (a == L']') {
          closed = true;
          break;
        }
        if (a == L'\\') {
          if (++i == p.size()) return std::nullopt;
          a = p[i];
        }
        wchar_t b = a;
        // A minus starts a range only when a character other than ']' follows it, so "[a-]" holds
        // 'a' and '-' while "[a-z]" holds the range a to z.
        if (i + 2 < p.size() && p[i + 1] == L'-' && p[i + 2] != L']') {
          i += 2;
          b = p[i];
          if (b == L'\\') {
            if (++i == p.size()) return std::nullopt;
            b = p[i];
          }
          if (b < a) return std::nullopt;
        }
        item.ranges.emplace_back(a, b);
        ++i;
      }
      // On success i rests on the ']', and the outer loop's increment steps past it.
      if (!closed || item.ranges.empty()) return std::nullopt;
    } else {
      item.ch = c;
    }
    items.push_back(std::move(item));
  }
  if (opens != closes) return std::nullopt;
  return items;
}

// A class is tried against the character as it stands and in its lower and upper forms, so "[A-Z]"
// accepts 'q'; a negated class rejects the character when any of the three forms is in range.
bool AtomMatches(const PatternItem& item, wchar_t c) {
  switch (item.kind) {
    case PatternItem::kAny:
      return true;
    case PatternItem::kChar:
      return Fold(item.ch) == Fold(c);
    case PatternItem::kClass: {
      wchar_t lower = Fold(c);
      wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
      bool in = false;
      for (auto [a, b] : item.ranges)
        if ((c >= a && c <= b) || (lower >= a && lower <= b) || (upper >= a && upper <= b)) in = true;
      return in != item.negate;
    }
    default:
      // Brackets never reach here: MatchFrom handles them before testing a character.
      return false;
  }
}

// Shared by one match attempt's recursion: cap_begin and cap_end hold the positions where the
// group's brackets were passed on the current path.
struct MatchState {
  const std::vector<PatternItem>& items;
  std::wstring_view text;
  std::size_t cap_begin = 0, cap_end = 0;
};

// The end of a match of items[idx..] at pos, or npos. Recursion depth is
// bounded by the number of pattern items.
std::size_t MatchFrom(MatchState& s, std::size_t idx, std::size_t pos) {
  if (idx == s.items.size()) return pos;
  const PatternItem& item = s.items[idx];
  if (item.kind == PatternItem::kOpen || item.kind == PatternItem::kClose) {
    // A group's bracket marks where the capture begins or ends; the mark is
    // undone when the rest does not match from here.
    std::size_t& mark = item.kind == PatternItem::kOpen ? s.cap_begin : s.cap_end;
    std::size_t saved = mark;
    mark = pos;
    std::size_t r = MatchFrom(s, idx + 1, pos);
    if (r == std::wstring_view::npos) mark = saved;
    return r;
  }
  // No quantifier and '+' need one character, while '*' and '?' need none; '+' and '*' may take
  // the rest of the text, the others at most one character.
  std::size_t min = item.quant == L'+' ? 1 : (item.quant == 0 ? 1 : 0);
  std::size_t max = (item.quant == L'+' || item.quant == L'*') ? s.text.size() - pos : 1;
  std::size_t count = 0;
  while (count < max && pos + count < s.text.size() && AtomMatches(item, s.text[pos + count])) ++count;
  if (count < min) return std::wstring_view::npos;
  // Greedy with backtracking: the longest run is tried first, then each shorter one down to min,
  // so "[0-9]+" on "123;" tries lengths 3, 2 and 1. Counting n down this way never wraps when min
  // is 0.
  for (std::size_t n = count + 1; n-- > min;) {
    std::size_t r = MatchFrom(s, idx + 1, pos + n);
    if (r != std::wstring_view::npos) return r;
  }
  return std::wstring_view::npos;
}

// Nullopt when the pattern does not parse or finds nothing; otherwise the capture found earliest
// in the text.
std::optional<std::wstring> FirstCapture(std::wstring_view pattern, std::wstring_view text) {
  std::vector<std::wstring> out;
  if (!MatchHeaderPattern(pattern, text, out) || out.empty()) return std::nullopt;
  return out.front();
}

// A text the WinHTTP client hands out: asked for its size first, then read.
template <typename Query>
std::optional<std::wstring> QueryWide(Query&& query) {
  os::DWORD size = 0;
  // A size query that succeeds leaves nothing to copy, so the text is empty; any failure other
  // than a too-small buffer ends without a value.
  if (query(nullptr, &size)) return std::wstring();
  if (os::LastError() != os::ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  // The size is a byte count, hence the division into wide characters.
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!query(text.data(), &size)) return std::nullopt;
  // The second call reports the bytes it actually wrote, and the string is trimmed to them.
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::optional<std::wstring> QueryText(os::HINTERNET request, os::DWORD level) {
  return QueryWide([&](void* buffer, os::DWORD* size) {
    return os::WinHttpQueryHeaders(request, level, nullptr, buffer, size, nullptr);
  });
}

}  // namespace

// Finds non-overlapping matches left to right, each round taking the first start position from pos
// on that matches. It returns true even when nothing matched. For example, "Content-Length:
// {[0-9]+}" over headers holding "content-length: 42" adds "42".
bool MatchHeaderPattern(std::wstring_view pattern, std::wstring_view text, std::vector<std::wstring>& out) {
  if (pattern.empty() || text.empty()) return false;
  auto items = ParsePattern(pattern);
  if (!items) return false;
  bool has_group = false;
  for (const auto& i : *items) has_group |= i.kind == PatternItem::kOpen;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t found = std::wstring_view::npos, end = 0;
    MatchState s{*items, text};
    for (std::size_t start = pos; start < text.size(); ++start) {
      s.cap_begin = start;
      s.cap_end = start;
      end = MatchFrom(s, 0, start);
      if (end != std::wstring_view::npos) {
        found = start;
        break;
      }
    }
    if (found == std::wstring_view::npos) break;
    // With a group the capture is the text between the brackets; without one it is the whole
    // match.
    std::wstring capture(has_group ? text.substr(s.cap_begin, s.cap_end - s.cap_begin)
                                   : text.substr(found, end - found));
    bool dup = false;
    for (const auto& c : out) dup |= os::EqualsNoCase(c, capture);
    if (!dup) out.push_back(std::move(capture));
    // A match can be empty when every item is optional, leaving end at found; stepping one past
    // keeps the loop moving.
    pos = end > found ? end : found + 1;
  }
  return true;
}

WinHttpClient::WinHttpClient(std::wstring url, ProgressFunction progress)
    : url_(std::move(url)), progress_(std::move(progress)) {}

// Only the session belongs to the object; the connect and request handles close with their scoped
// holders when each SendHttpRequest ends.
WinHttpClient::~WinHttpClient() {
  if (session_) os::WinHttpCloseHandle(session_);
}

std::wstring WinHttpClient::GetStatusCode() const { return status_.empty() ? std::wstring(L"404") : status_; }

void WinHttpClient::ReportProgress(std::uint64_t received) {
  // Without a known length nothing is reported, because content_length_ 0 would divide by zero.
  // Example: 512 KiB received of 2 MiB reports 25.
  if (progress_ && content_length_ != 0)
    progress_(static_cast<double>(received) * 100.0 / static_cast<double>(content_length_));
}

void WinHttpClient::SendHttpRequest(bool keep_bytes, std::wstring_view verb_in) {
  std::wstring verb;
  if (!BeginRequest(verb_in, verb) || !EnsureSession()) return;
  os::ScopedInternet connect;
  os::ScopedInternet request;
  if (!OpenRequest(verb, connect, request)) return;
  const os::DWORD data_length = static_cast<os::DWORD>(request_data_.size());
  // All rounds reuse the same request handle, so a proxy set by a failed SendAttempt serves the
  // next round. ReadResponse's outcome is not checked here; its errors stay in last_error_.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (PastDeadline()) break;
    if (!SendAttempt(request.get(), data_length) || !AwaitResponse(request.get(), data_length)) continue;
    ReadResponse(request.get(), keep_bytes);
    break;
  }
}

bool WinHttpClient::BeginRequest(std::wstring_view verb_in, std::wstring& verb) {
  // Every request starts clean: an error of an earlier request or attempt
  // must not stick to a later success.
  last_error_ = 0;
  // The deadline is set even without a limit; PastDeadline and MsLeft ignore it when
  // total_timeout_ms_ is not positive.
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(total_timeout_ms_);
  if (url_.empty()) {
    last_error_ = os::ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Only the all-upper and all-lower spellings pass; "Get" fails with ERROR_INVALID_PARAMETER.
  if (verb_in == L"GET" || verb_in == L"get")
    verb = L"GET";
  else if (verb_in == L"POST" || verb_in == L"post")
    verb = L"POST";
  else {
    last_error_ = os::ERROR_INVALID_PARAMETER;
    return false;
  }
  return true;
}

bool WinHttpClient::EnsureSession() {
  if (!session_) {
    session_ = os::WinHttpOpen(user_agent_.c_str(), os::WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
    if (!session_) {
      last_error_ = os::LastError();
      return false;
    }
  }
  // The session is opened once per client, while the time-outs are applied again on every request.
  os::WinHttpSetTimeouts(session_, resolve_timeout_, connect_timeout_, send_timeout_, receive_timeout_);
  return true;
}

bool WinHttpClient::OpenRequest(const std::wstring& verb, os::ScopedInternet& connect, os::ScopedInternet& request) {
  os::URL_COMPONENTS parts;
  if (!os::WinHttpCrackUrl(url_, &parts)) {
    last_error_ = os::LastError();
    return false;
  }
  host_ = parts.host_name;
  // The path and the query string together form the object requested from the host.
  std::wstring object = parts.url_path + parts.extra_info;
  bool secure = parts.scheme == os::INTERNET_SCHEME_HTTPS;

  connect.reset(os::WinHttpConnect(session_, host_.c_str(), parts.port, 0));
  if (!connect) {
    last_error_ = os::LastError();
    return false;
  }
  request.reset(os::WinHttpOpenRequest(connect.get(), verb.c_str(), object.c_str(), nullptr, nullptr, nullptr,
                                       secure ? os::WINHTTP_FLAG_SECURE : 0));
  if (!request) {
    last_error_ = os::LastError();
    return false;
  }
  // Checks are relaxed only for HTTPS and only when verify_certificates_ is false; unknown
  // authorities, invalid dates and host-name mismatches are then accepted.
  if (secure && !verify_certificates_) {
    os::DWORD flags = os::SECURITY_FLAG_IGNORE_UNKNOWN_CA | os::SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                      os::SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    os::WinHttpSetOption(request.get(), os::WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  // The caller's headers belong to the request, not to an attempt: added once.
  if (!request_headers_.empty() &&
      !os::WinHttpAddRequestHeaders(request.get(), request_headers_.c_str(), static_cast<os::DWORD>(-1),
                                    os::WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) {
    // A failure here does not stop the request: it goes out without these headers, and an arriving
    // response clears this error.
    last_error_ = os::LastError();
  }
  return true;
}

bool WinHttpClient::SendAttempt(os::HINTERNET request, os::DWORD data_length) {
  if (os::WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0)) return true;
  // No server took the request: keep the transport error, then try the
  // user's proxy settings.
  last_error_ = os::LastError();
  os::WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie;
  if (!os::WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
    last_error_ = os::LastError();
    return false;
  }
  // A proxy script comes first: the proxy for this URL is resolved by DHCP auto-detection and the
  // script URL, set on the request and used for a second send within this attempt.
  if (!ie.auto_config_url.empty()) {
    os::WINHTTP_AUTOPROXY_OPTIONS options;
    options.flags = os::WINHTTP_AUTOPROXY_AUTO_DETECT | os::WINHTTP_AUTOPROXY_CONFIG_URL;
    options.auto_detect_flags = os::WINHTTP_AUTO_DETECT_TYPE_DHCP;
    options.auto_config_url = ie.auto_config_url;
    options.auto_logon_if_challenged = true;
    os::WINHTTP_PROXY_INFO info;
    if (!os::WinHttpGetProxyForUrl(session_, url_.c_str(), &options, &info)) {
      last_error_ = os::LastError();
      return false;
    }
    os::WinHttpSetOption(request, os::WINHTTP_OPTION_PROXY, &info, sizeof info);
    const bool sent = os::WinHttpSendRequest(request, nullptr, 0, nullptr, 0, data_length, 0);
    if (!sent) last_error_ = os::LastError();
    return sent;
  }
  if (!ie.proxy.empty()) {
    // The named proxy serves the next attempt.
    os::WINHTTP_PROXY_INFO info{os::WINHTTP_ACCESS_TYPE_NAMED_PROXY, ie.proxy, ie.proxy_bypass};
    if (!os::WinHttpSetOption(request, os::WINHTTP_OPTION_PROXY, &info, sizeof info)) last_error_ = os::LastError();
  }
  // Without a script the attempt counts as failed; with neither setting, the next attempt tries
  // directly again.
  return false;
}

bool WinHttpClient::AwaitResponse(os::HINTERNET request, os::DWORD data_length) {
  if (!request_data_.empty()) {
    os::DWORD written = 0;
    // A failed write is recorded, but the wait for a response still runs.
    if (!os::WinHttpWriteData(request, request_data_.data(), data_length, &written)) last_error_ = os::LastError();
  }
  // With a total limit, the wait for the response headers also ends at the deadline.
  if (total_timeout_ms_ > 0) {
    os::DWORD left = MsLeft();
    os::WinHttpSetOption(request, os::WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &left, sizeof left);
  }
  if (!os::WinHttpReceiveResponse(request, nullptr)) {
    last_error_ = os::LastError();
    return false;
  }
  // A response arrived: what failed in earlier attempts no longer counts.
  last_error_ = 0;
  return true;
}

void WinHttpClient::ReadResponse(os::HINTERNET request, bool keep_bytes) {
  // Each value is taken only when its query succeeds; otherwise the field keeps its earlier
  // content.
  if (auto raw = QueryText(request, os::WINHTTP_QUERY_RAW_HEADERS_CRLF)) response_headers_ = *raw;
  if (auto url = QueryWide([&](void* buffer, os::DWORD* size) {
        return os::WinHttpQueryOption(request, os::WINHTTP_OPTION_URL, buffer, size);
      }))
    final_url_ = *url;
  if (!skip_charset_) {
    // Without a charset in the headers, charset_ keeps its default "utf-8" or an earlier request's
    // value. Example: "Content-Type: text/html; Charset=GBK" captures "GBK" with its case.
    if (auto cs = FirstCapture(L"charset={[A-Za-z0-9\\-_]+}", response_headers_)) charset_ = *cs;
  }
  // At most 19 digits: the value fits without overflow.
  if (auto cl = FirstCapture(L"Content-Length: {[0-9]+}", response_headers_); cl && cl->size() <= 19) {
    std::uint64_t v = 0;
    // The pattern admits digits only, so each c - L'0' lies in 0..9.
    for (wchar_t c : *cl) v = v * 10 + static_cast<std::uint64_t>(c - L'0');
    content_length_ = v;
  }
  if (auto status = QueryText(request, os::WINHTTP_QUERY_STATUS_CODE)) status_ = *status;
  ReadBody(request);
  if (!keep_bytes) DecodeBody();
}

bool WinHttpClient::PastDeadline() {
  if (total_timeout_ms_ <= 0 || std::chrono::steady_clock::now() < deadline_) return false;
  last_error_ = os::ERROR_WINHTTP_TIMEOUT;
  return true;
}

os::DWORD WinHttpClient::MsLeft() const {
  if (total_timeout_ms_ <= 0) return 0;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  // At least 1: a deadline already passed gives a negative count, which cast to DWORD would become
  // a wait of about 49 days.
  return static_cast<os::DWORD>(std::max<std::int64_t>(1, left.count()));
}

bool WinHttpClient::ReadBody(os::HINTERNET request) {
  body_.clear();
  std::uint64_t received = 0;
  std::string chunk;
  bool ok = true;
  for (;;) {
    if (PastDeadline()) {
      body_.clear();
      ok = false;
      break;
    }
    // Each wait for body bytes ends by the deadline too, not only after the
    // whole receive time-out.
    if (total_timeout_ms_ > 0) {
      os::DWORD wait = MsLeft();
      // Each wait is the lesser of the time left and receive_timeout_; with 5000 ms left and 30000
      // configured, it ends after 5000.
      if (receive_timeout_ > 0) wait = std::min(wait, static_cast<os::DWORD>(receive_timeout_));
      os::WinHttpSetOption(request, os::WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
    }
    os::DWORD available = 0;
    if (!os::WinHttpQueryDataAvailable(request, &available)) {
      last_error_ = os::LastError();
      ok = false;
      break;
    }
    // Progress is reported before each chunk and once more after the loop, so the caller sees the
    // starting share first and the final share last.
    ReportProgress(received);
    if (available == 0) break;
    chunk.resize(available);
    os::DWORD got = 0;
    if (!os::WinHttpReadData(request, chunk.data(), available, &got)) {
      last_error_ = os::LastError();
      ok = false;
      break;
    }
    if (got == 0) break;
    // The limit is checked before the chunk is kept, so a body of exactly max_body_ passes. With
    // max_body_ 16 MiB, 100 bytes received short of it and a 200-byte chunk, the read stops and
    // the body is dropped.
    if (max_body_ != 0 && received + got > max_body_) {
      last_error_ = os::ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
      body_.clear();
      ok = false;
      break;
    }
    if (body_sink_) {
      // A refusing sink ends the read with the error it set through SetLastError; chunks it
      // accepted earlier count in body_length_, the refused one does not.
      if (!body_sink_(chunk.data(), got)) {
        ok = false;
        break;
      }
    } else {
      body_.append(chunk.data(), got);
    }
    received += got;
  }
  ReportProgress(received);
  // Counts every byte kept or streamed. After a failed query or read, the bytes received so far
  // stay in body_, while the deadline and the size limit drop them.
  body_length_ = received;
  return ok;
}

void WinHttpClient::DecodeBody() {
  if (body_.empty()) return;
  std::wstring text;
  // Any charset whose first five characters are "utf-8", in any case, converts directly; others,
  // "utf8" included, go through the named conversion.
  if (charset_.size() >= 5 && os::EqualsNoCase(std::wstring_view(charset_).substr(0, 5), L"utf-8")) {
    text = os::Utf8ToWide(body_);
  } else {
    std::string name = os::WideToUtf8(charset_);
    text = os::Utf8ToWide(os::CharsetToUtf8(body_, name.c_str()));
  }
  // When the named conversion yields nothing, AnsiToWide is tried; if that is empty too,
  // response_text_ keeps its earlier value.
  if (text.empty()) text = os::AnsiToWide(body_);
  if (!text.empty()) response_text_ = std::move(text);
}
