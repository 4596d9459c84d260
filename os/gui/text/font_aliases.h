// The fontconfig rules the project ships: the faces the skin and the
// Windows stock fonts name resolve to WenQuanYi Micro Hei (Debian
// fonts-wqy-microhei, installed by scripts/setup-deps.sh).
#pragma once

namespace os::text {

inline constexpr const char* kFontAliasConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same"><family>微软雅黑</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Microsoft YaHei</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>MS Shell Dlg</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
</fontconfig>
)";

}  // namespace os::text
