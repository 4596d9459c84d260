// The help actions of the installer's windows: open the support group's
// link or the maker's feedback page, each optionally with a diagnosis
// upload whose remote path (with the channel and a short detail code of the
// failure) goes to the clipboard for the user to hand to support.
//
// Every value of the feedback page's URL is percent-encoded, so a CPU brand
// with blanks, "(R)" or "&" (or an adapter name, or a remote path) stays one
// value and cannot add or cut parameters.
//
// Threads: the actions run on the UI thread of the window that was clicked;
// the diagnosis work runs on its own thread (common/feedback).
#pragma once
#include <string>

// Opens the URL (UTF-8) in the default browser; with diagnosis, starts the
// upload and puts its remote path on the clipboard.
void OpenLinkWithDiagnosis(const std::string& url, bool with_diagnosis);
// Opens the feedback page; with diagnosis, the page's custom info carries
// the remote path (and the clipboard holds it), else the detail code.
void OpenFeedbackPage(bool with_diagnosis);
// "code-<exit>-d0-<d0>-d1-<d1>-d2-<d2>-d3-<d3>" of the installer's record.
std::string BuildDetailCode();
// "Diagnosis Path: <remote>\nChannel Id: <id>\n<detail>" as CF_TEXT; a
// clipboard failure is dropped.
void CopyDiagnosisToClipboard(const std::string& remote_path, const std::string& detail_code);
// The feedback page's URL.
std::string BuildSupportPageUrl(const std::string& device_id, const std::string& tag, const std::string& info,
                                const std::string& extra, const std::string& version);
// "cpu brand|adapters|GiB" of the page's clientInfo (before encoding).
std::string BuildClientInfo();
