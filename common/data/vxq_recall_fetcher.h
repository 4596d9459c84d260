// Client of the maker's recall service ("/pcvxqopen/pcvxq_recall"): content
// that the windows show around the install, chosen by a command and a
// business id.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// {"condition":{"bid":bid,"listS":list_s},"reqHead":{"cmd":cmd,"requestId":<new GUID>}}.
nlohmann::json BuildRecallRequest(const std::string& cmd, const std::string& bid, const nlohmann::json& list_s);

// POSTs the request with "Content-Type: application/json", its length and
// the business id as "Zuz-Access-Businessid"; returns the reply's
// queue[0].items[0].fieldS (a JSON null when a member on that path is
// absent). Nothing, with a log line, when the request fails, the reply is
// not JSON or a member on the path has the wrong kind. Any thread.
std::optional<nlohmann::json> FetchVxqRecall(const std::string& cmd, const std::string& bid,
                                             const nlohmann::json& list_s);

// The item at queue[0].items[0].fieldS of a parsed reply, as above; throws
// the JSON library's type error for a member of the wrong kind.
nlohmann::json RecallReplyItem(const nlohmann::json& reply);
