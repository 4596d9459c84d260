/*
 * Builds the installer's card exposure and click events and hands them to ReportInstallEvent.
 * ReportCardExposure picks a fixed list of element rows for the page and card, and Report adds the
 * page, card and element ids and the begin or end event name to each row; clicks take the shorter
 * path of ReportClick. The page id, error code and duration are read from GlobalConfig when each
 * event is built, so an end event carries the values of that later moment.
 */
#include "wrapper/frontend/card_events.h"

#include <vector>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"

namespace {

std::string PageId() { return g_global_config->options.install_ui == 1 ? "popup_sdk_install" : "popup_install"; }

std::string ErrorCode() { return std::to_string(g_global_config->error.exit_code.load()); }

// The run's elapsed time (100-ns units) in milliseconds.
std::string DurationTime() { return std::to_string(g_global_config->run.install_elapsed.load() / 10000); }

// params arrives by value, so each row's own map is filled; the three id keys are written last and
// replace any row key of the same name.
void Report(bool begin, const std::string& card, const std::string& element, EventParams params) {
  params["page_id"] = PageId();
  params["card_id"] = card;
  params["element_id"] = element;
  // Only the end of the installing card carries the outcome: for example, an exit code of 0 and an
  // elapsed 25,000,000 units give error_code "0" and duration_time "2500".
  if (!begin && card == "installing_card") {
    params["error_code"] = ErrorCode();
    params["duration_time"] = DurationTime();
  }
  ReportInstallEvent(begin ? "dt_imp" : "dt_imp_end", params);
}

}  // namespace

const char* SetupValue(bool on) { return on ? "enable" : "disable"; }

void ReportCardExposure(bool begin, const std::string& card, bool legacy) {
  const std::string flag = legacy ? "1" : "0";
  const bool sdk = g_global_config->options.install_ui == 1;
  const InstallParams params = g_global_config->Params();
  const std::string authorized = SetupValue(g_global_config->window.authorize_selected.load());
  std::vector<std::pair<std::string, EventParams>> rows;
  // A page and card pair not listed below leaves rows empty, so nothing is reported for it.
  if (!sdk && card == "install_start_card") {
    for (const char* e : {"close_btn", "mini_btn", "install_btn", "authorize_option", "terms_label", "expand_btn"}) {
      EventParams p{{"legacy", flag}};
      if (std::string(e) == "authorize_option") p["setup"] = authorized;
      rows.emplace_back(e, p);
    }
  } else if (!sdk && card == "custom_install_card") {
    // An absent install parameter counts as 1, so an unset option reports "enable", as does any
    // nonzero value.
    rows = {{"browse_btn", {}},
            {"start_menu_option", {{"setup", SetupValue(params.create_start_menu_link.value_or(1) != 0)}}},
            {"desktop_link_option", {{"setup", SetupValue(params.create_desktop_link.value_or(1) != 0)}}},
            {"auto_start_option", {{"setup", SetupValue(params.auto_start_market.value_or(1) != 0)}}}};
  } else if (!sdk && card == "installing_card") {
    // The installing card's buttons report legacy "0" whatever legacy was passed.
    rows = {{"close_btn", {{"legacy", "0"}}},
            {"mini_btn", {{"legacy", "0"}}},
            {"feedback_icon", {}},
            {"feedback_label", {}}};
  } else if (!sdk && card == "install_complete_card") {
    for (const char* e : {"close_btn", "mini_btn", "complete_btn"}) rows.emplace_back(e, EventParams{{"legacy", flag}});
  } else if (sdk && card == "install_start_card") {
    for (const char* e : {"install_btn", "cancel_btn", "authorize_option", "terms_label", "close_btn"}) {
      EventParams p{{"legacy", flag}};
      if (std::string(e) == "authorize_option") p["setup"] = authorized;
      rows.emplace_back(e, p);
    }
  } else if (sdk && card == "installing_card") {
    // In the SDK window the installing card reports a "none_element" row besides its close button,
    // neither with a legacy flag.
    rows = {{"none_element", {}}, {"close_btn", {}}};
  }
  for (auto& [element, p] : rows) Report(begin, card, element, p);
}

void ReportDialogCardExposure(bool begin, const std::string& card, const std::string& source_card) {
  const bool feedback = card == "install_feedback_tip_card";
  const std::vector<const char*> elements = feedback
                                                ? std::vector<const char*>{"close_btn", "joinkx_btn", "forum_btn"}
                                                : std::vector<const char*>{"close_btn", "confirm_btn", "cancel_btn"};
  // Each element of a dialog card carries the source card and the current exit code, on both the
  // shown and the left event.
  for (const char* e : elements) Report(begin, card, e, {{"source_card_id", source_card}, {"error_code", ErrorCode()}});
}

void ReportClick(const std::string& card, const std::string& element, EventParams params) {
  params["page_id"] = PageId();
  params["card_id"] = card;
  params["element_id"] = element;
  ReportInstallEvent("dt_clck", params);
}

void ReportClickWithLegacy(const std::string& card, const std::string& element, bool legacy) {
  ReportClick(card, element, {{"legacy", legacy ? "1" : "0"}});
}

void ReportDialogClick(const std::string& card, const std::string& source_card, const std::string& element,
                       EventParams params) {
  params["source_card_id"] = source_card;
  params["error_code"] = ErrorCode();
  // Only confirming the quit dialog adds the run's duration.
  if (card == "quit_install_card" && element == "confirm_btn") params["duration_time"] = DurationTime();
  ReportClick(card, element, std::move(params));
}
