// Whether a downloaded new installer may be started: the file the policy
// service vouches for by its digest, or, when the reply names none, a file
// that came over verified TLS from one of the maker's hosts.
#pragma once
#include <string>
#include <string_view>

// True for an "https" URL whose host is one of the maker's hosts
// (platform/service_hosts.h), compared without case; any port. Only plain
// host names count: a URL with user information, a trailing dot or anything
// else around the host is refused.
bool IsMakerHttpsUrl(std::string_view url);

// Empty when the new installer may run, else why it may not (for the log).
// file_md5: the downloaded file's MD5 in hex; expected_md5: the policy's
// "download_md5" (empty when the reply carries none); final_url: the URL the
// file came from after redirects. Every transfer of the program verifies the
// peer's certificate, so an "https" source is a verified one.
std::string NewInstallerRefusal(std::string_view file_md5, std::string_view expected_md5, std::string_view final_url);
