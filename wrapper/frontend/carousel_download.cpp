/*
 * Downloads each carousel entry's picture into a freshly emptied folder, then records its local
 * path and readiness back into the shared entries, one entry at a time.
 */
#include "wrapper/frontend/carousel_download.h"

#include <fmt/xchar.h>

#include "global_config/global_config.h"
#include "os/base/text.h"
#include "os/file/access.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "transfer/http/http_request.h"

namespace {

bool Exists(const std::wstring& path) { return os::GetFileAttributesW(path) != os::INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::wstring InstallerResourcesDir() { return MultiInst::Instance().GetInstallerTempDir(2); }

void DownloadCarouselImages(const std::wstring& folder) {
  RemovePathTree(folder);
  CreateFolderTree(folder);
  // The count is taken once; each read and update below checks the index again, since the shared
  // list can change between them.
  const std::size_t count = g_global_config->window.carousel_entries.Get().size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string url = g_global_config->window.carousel_entries.Read(
        [i](const std::vector<CarouselEntry>& e) { return i < e.size() ? e[i].url : std::string(); });
    const std::wstring local_path = os::wpath::Join(folder, fmt::format(L"carousel_{}.png", i));
    // Removed first so that a file left from an earlier run cannot make the entry look ready.
    RemovePathTree(local_path);
    HttpResponse response = CurlDownloadFile(url, local_path);
    // libcurl's answer is replaced only when it failed at transport level or returned a status of
    // 400 or more.
    if (response.http_code >= 400 || response.error != 0) response = WinHttpDownloadFile(url, local_path, {});
    const bool ready = Exists(local_path);
    KLOG("carousel picture {}: {}", i, ready ? "ready" : "not available");
    g_global_config->window.carousel_entries.Update([&](std::vector<CarouselEntry>& e) {
      if (i >= e.size()) return;
      e[i].local_path = local_path;
      e[i].ready = ready;
    });
  }
}
