// The support-group configuration that the installer windows offer for help:
// a group number and the link that joins it, fetched from the recall
// service with built-in defaults.
#pragma once
#include <string>

struct SupportGroupConfig {
  std::string group_number;
  std::string join_link;
};

// The built-in group and its join link.
SupportGroupConfig DefaultSupportGroupConfig();

// Asks the recall service ("RecallBbsFeedbackCfg", business id
// "vxqpcclient") for the scene's configuration; an empty scene is sent as
// "unkown". Every member that cannot be read keeps its default: the
// reply's item "content" is the JSON text of an array whose first object
// gives "kx_number" (a number, written in decimal) and then
// "kx_group_link" (a string); the first error is logged as
// "FetchKXGroupCfg json parse error, {}" and ends the reading. Any thread.
SupportGroupConfig FetchKXGroupCfg(const std::string& scene);
