// The URLs of the maker's HTTPS services.
#pragma once
#include <string>
#include <string_view>

// "https://<host><path>" on the services' test host when "api_debug_mode"
// is set (MultiInst::IsApiDebugMode), else on the production host.
std::string MakerServiceUrl(std::string_view path);
