// The installer's self-update: ask the downloader-policy service whether a
// newer installer must be used, download it, start it with self-update off.
#pragma once
#include <string>

// POSTs the policy request (libcurl, then once through the WinHTTP client);
// true when the reply is usable and need_update is 1. A failed request or an
// unreadable reply gives false and is logged.
bool IsNeedSelfUpdate();
// Downloads the update URL into a new file "varorud_idarovaer_<n>.exe" of
// the temporary folder, created exclusively (another installer's file is
// never reused or deleted). True only when the download succeeded and the
// file passed NewInstallerRefusal (installer_check.h): its MD5 equals the
// policy's "download_md5", or the policy names none and the file came over
// HTTPS from one of the maker's hosts. A refused file is deleted and the
// reason logged; a passed one is made runnable.
bool Update();
// The file Update created (empty before).
const std::wstring& UpdatedInstallerPath();
// Starts the downloaded installer with "--disable-self-update \"1\"" without
// waiting; true when it started.
bool RunUpdatedInstaller();

// The policy endpoint ("api_debug_mode" selects the test host).
std::string SelfUpdatePolicyUrl();
// The policy request: {"env_info": the collected environment record,
// "report_data": the install parameters as reported ("from_source"),
// "version": this installer's version}, compact, keys in byte
// order. Throws the JSON library's type error for a text that is not UTF-8.
std::string BuildSelfUpdateRequest();
// Parses a policy reply: false when it is unusable (logged as the reply
// rule says; an integer out of an int's range is unusable too); the need
// flag otherwise, with the update URL and the optional "download_md5" (a
// text) stored.
bool ParseSelfUpdateReply(const std::string& body);
