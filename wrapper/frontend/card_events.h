// The card and element events of the installer's windows: "dt_imp" for every
// element of a card when it is shown, "dt_imp_end" when it is left, and
// "dt_clck" for a click, each with "page_id" ("popup_sdk_install" in the SDK
// window, else "popup_install"), "card_id" and "element_id"; the reporter's
// analytics client adds the install common parameters.
//
// Which elements a card reports is fixed per page and card (the table in
// card_events.cpp), whatever the window really shows: a dialog card reports
// "close_btn", "confirm_btn" and "cancel_btn" (the feedback box its own
// three) with "source_card_id" and "error_code".
//
// Threads: the UI thread of the window (the reporter queues the events).
#pragma once
#include <map>
#include <string>

using EventParams = std::map<std::string, std::string>;

// A window card's elements, shown (begin) or left. legacy: the window's
// flag for the start and complete cards.
void ReportCardExposure(bool begin, const std::string& card, bool legacy);
// A dialog card's elements, shown or left, opened from source_card.
void ReportDialogCardExposure(bool begin, const std::string& card, const std::string& source_card);
void ReportClick(const std::string& card, const std::string& element, EventParams params = {});
void ReportClickWithLegacy(const std::string& card, const std::string& element, bool legacy);
void ReportDialogClick(const std::string& card, const std::string& source_card, const std::string& element,
                       EventParams params = {});
// "enable" or "disable".
const char* SetupValue(bool on);
