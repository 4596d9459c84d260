/*
 * Parses outside JSON text by handing it unchanged to ParseParamJson.
 */
#include "impl/db/foreign_json.h"

#include "global_config/install_params.h"

nlohmann::json ParseForeignJson(std::string_view text) { return ParseParamJson(text); }
