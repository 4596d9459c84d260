// Hands over to the platform's store with a URL of its pseudo-protocol
// "kelvars://": the three URLs built from the configuration record and the
// install JSON, and their delivery. Reads g_global_config after start-up has
// filled it; runs on the caller's thread and keeps no state.
#pragma once
#include <string>

// Members of the install JSON (g_global_config->options.install_source) as compact
// JSON text ("extra_info", "report_info"); empty when absent or unreadable.
std::string GetExtraInfo();
std::string GetReportInfo();
// "apk_channel" of the extra_info object; empty when there is none.
std::string GetApkChannel();

// The three URLs. Every value that comes from the configuration or the
// install JSON is percent-encoded, so no value can add or override a key.
std::string BuildInstallAndNoticeUrl();
std::string BuildAutoAdaptiveEnvUrl();
std::string BuildWindowActiveUrl();

// Build the URL and deliver it with LaunchMarketEx. The last two hand back
// the URL they used (the old content of url is replaced).
bool LaunchMarketInstallAndNotice();
bool LaunchMarketAutoAdaptiveEnv(std::string& url);
bool LaunchMarketWindowActive(std::string& url);

// Delivers url: IPC message 10003 {"content": url} to the store when
// "DurarorEdava.exe" runs; otherwise (or when that send fails) starts the
// installed store with --from "1002" --pseudo-protocol "<url>" and, unless
// the pull-up type is 1, --silent "". True when the URL reached the store.
bool LaunchMarketEx(const std::string& url);

// The store program that LaunchMarketEx starts (a pure path computation:
// nothing is created).
std::wstring StoreExecutablePath();
