#include "global_config/install_config.h"

#include "os/base/json_parse.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/command_line.h"
#include "platform/logger.h"

using nlohmann::json;

ParamBlockStatus ReadInstallConfig(GlobalConfig& config, const std::wstring& program_path) {
  ParamBlock block = ReadParamBlock(program_path);
  if (block.status != ParamBlockStatus::kOk) {
    KLOG("{}", ParamBlockStatusMessage(block.status));
    return block.status;
  }
  config.options.install_source = block.text;
  config.options.report_source = block.text;
  return block.status;
}

InstallConfigReport InitInstallConfig(GlobalConfig& config, const std::wstring& program_path) {
  InstallConfigReport report;
  report.block = ReadInstallConfig(config, program_path);
  json document;
  if (report.block == ParamBlockStatus::kOk) {
    KLOG("install source: {}", config.options.install_source);
    try {
      document = os::ParseJson(config.options.install_source);
      report.parsed = true;
    } catch (const std::exception& e) {
      KLOG("parse install json failed: {} raw: {}", e.what(), config.options.install_source);
      document = nullptr;
    }
  }

  if (config.options.parser.is_given(L"from-source")) {
    report.from_source_given = true;
    const std::string text = os::WideToUtf8(config.options.parser.value_of<std::wstring>(L"from-source").value_or(L""));
    KLOG("from source cmd: {}", text);
    try {
      MergeJson(document, os::ParseJson(text));
    } catch (const std::exception&) {
      KLOG("merge install json failed. raw: {}", text);
      report.merge_failed = true;
    }
  }

  // One key of a wrong type keeps the whole previous state (defaults and the
  // raw block text), as issued installers have always done; the log names
  // the key so that the lost parameters can be traced.
  try {
    InstallParams fresh;
    fresh.SetDefaults();
    InstallParamsFromJson(document, fresh);
    std::string text = document.dump(-1, ' ', false, json::error_handler_t::strict);
    config.options.params = std::move(fresh);
    config.options.install_source = text;
    config.options.report_source = std::move(text);
    report.converted = true;
  } catch (const InstallParamsError& e) {
    KLOG("json to struct error");
    KLOG("json to struct error at key \"{}\": {}", e.key(), e.what());
    report.bad_key = e.key();
  } catch (const std::exception& e) {
    KLOG("json to struct error");
    KLOG("json to struct error: {}", e.what());
  }
  KLOG("install source after merge: {}", config.options.install_source);

  const InstallParams params = config.Params();
  if (params.carousel_image_url) {
    std::vector<CarouselEntry> added;
    for (const auto& url : *params.carousel_image_url) added.push_back(CarouselEntry{false, url, L""});
    config.window.carousel_entries.Update(
        [&](std::vector<CarouselEntry>& entries) { entries.insert(entries.end(), added.begin(), added.end()); });
  }

  // The store URL is not sent on with the parameters: its value is emptied
  // in the merged document and the texts are written anew. (Cutting the URL
  // out of the text could hit another key or value that holds the same
  // characters, or miss it when the JSON text escapes some of them.)
  const std::string url = params.client_pseudo_protocol.value_or("");
  if (report.converted && !url.empty() && document.is_object()) {
    auto it = document.find("client_pseudo_protocol");
    if (it != document.end() && it->is_string()) {
      *it = "";
      config.options.install_source = document.dump(-1, ' ', false, json::error_handler_t::replace);
      config.options.report_source = config.options.install_source;
    }
  }
  return report;
}

void ApplyRid(GlobalConfig& config) {
  const std::string url =
      config.options.params.Read([](const InstallParams& p) { return p.client_pseudo_protocol; }).value_or("");
  if (url.empty()) return;
  const UrlQuery query = ParseUrlQuery(url);
  auto it = query.params.find("rid");
  config.options.rid = it != query.params.end() ? it->second : std::string();
}
