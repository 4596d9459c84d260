// The maker's service hosts. Every URL of the program is built from these
// (see MakerServiceUrl in common/data/service_url.h for the services' URLs);
// the machine's network map (os/net/network.h) decides where each one
// really connects.
#pragma once

namespace hosts {
inline constexpr char kApi[] = "api.kelvars.example";           // update, policy and app services
inline constexpr char kApiTest[] = "api-test.kelvars.example";  // the same services' test endpoints ("api_debug_mode")
inline constexpr char kDownload[] = "dl.kelvars.example";       // component and installer files
inline constexpr char kStatic[] = "static.kelvars.example";     // pictures of the installer window
inline constexpr char kReport[] = "report.kelvars.example";     // analytics collector
inline constexpr char kDiagnosis[] = "diag.kelvars.example";    // diagnosis upload
inline constexpr char kDiagnosisTest[] = "diag-test.kelvars.example";  // its test endpoint ("api_debug_mode")
inline constexpr char kSupport[] = "support.kelvars.example";          // the feedback (support) page

// Every host of the maker above.
inline constexpr const char* kMakerHosts[] = {kApi,    kApiTest,   kDownload,      kStatic,
                                              kReport, kDiagnosis, kDiagnosisTest, kSupport};
}  // namespace hosts
