/*
 * Keeps the firewall rule list as a JSON array in rules.json under the machine's firewall folder.
 * Each public call takes a ListLock before reading. ListLock is a flock on a separate rules.lock
 * file. A change Loads the whole list, edits it in memory and Stores it back under that one lock,
 * so two processes cannot interleave their read-modify-writes. Load turns a missing or malformed
 * file into whatever rules it can read.
 */
#include "os/net/firewall.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "os/base/json_parse.h"
#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/base/text.h"

namespace os {
namespace fs = std::filesystem;
namespace {

fs::path FirewallDir() { return MachinePath("firewall"); }

// An exclusive lock on the rule list across the machine's processes.
class ListLock {
 public:
  // Creates the folder first so the lock file can be opened on a fresh machine root; the wait on
  // flock is restarted when a signal interrupts it.
  ListLock() {
    std::error_code ec;
    fs::create_directories(FirewallDir(), ec);
    fd_ = ::open((FirewallDir() / "rules.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  // Closing the descriptor releases the flock, so the lock lasts exactly as long as the object's
  // scope.
  ~ListLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A missing file or a non-array document gives an empty list. Non-object entries are skipped, and
// absent keys take FirewallRule's defaults, so a hand-edited file still loads.
std::vector<FirewallRule> Load() {
  std::vector<FirewallRule> rules;
  std::ifstream in(FirewallDir() / "rules.json");
  if (!in) return rules;
  const auto j = ParseJsonOrDiscarded(in);
  if (!j.is_array()) return rules;
  for (const auto& r : j) {
    if (!r.is_object()) continue;
    FirewallRule rule;
    rule.name = Utf8ToWide(r.value("name", std::string()));
    if (r.contains("application") && r["application"].is_string()) {
      rule.application = Utf8ToWide(r["application"].get<std::string>());
    }
    rule.enabled = r.value("enabled", false);
    rule.action = r.value("action", NET_FW_ACTION_ALLOW);
    rule.profiles = r.value("profiles", NET_FW_PROFILE2_ALL);
    rule.direction = r.value("direction", NET_FW_RULE_DIR_IN);
    rule.protocol = r.value("protocol", NET_FW_IP_PROTOCOL_ANY);
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Rule changes are the administrator's, as on the platform.
HRESULT RequireElevation() { return IsElevated() ? S_OK : E_ACCESSDENIED; }

HRESULT Store(const std::vector<FirewallRule>& rules) {
  nlohmann::json j = nlohmann::json::array();
  for (const auto& rule : rules) {
    nlohmann::json r = {{"name", WideToUtf8(rule.name)}, {"enabled", rule.enabled},     {"action", rule.action},
                        {"profiles", rule.profiles},     {"direction", rule.direction}, {"protocol", rule.protocol}};
    // application is written only when set, so Load reads it back as absent rather than as an
    // empty string.
    if (rule.application) r["application"] = WideToUtf8(*rule.application);
    j.push_back(std::move(r));
  }
  if (!WriteFileAtomically(FirewallDir() / "rules.json", j.dump(2) + '\n')) return HResultFromWin32(ERROR_CANTWRITE);
  return S_OK;
}

}  // namespace

std::vector<FirewallRule> FirewallEnumRules() {
  ListLock lock;
  return Load();
}

HRESULT FirewallGetRule(std::wstring_view name, FirewallRule* rule) {
  if (!rule) return E_POINTER;
  ListLock lock;
  for (auto& r : Load()) {
    if (EqualsNoCase(r.name, name)) {
      *rule = std::move(r);
      return S_OK;
    }
  }
  return HResultFromWin32(ERROR_FILE_NOT_FOUND);
}

HRESULT FirewallAddRule(const FirewallRule& rule) {
  // The name is checked before elevation, so an empty name gives E_INVALIDARG even to an
  // unelevated caller.
  if (rule.name.empty()) return E_INVALIDARG;
  if (const HRESULT hr = RequireElevation(); Failed(hr)) return hr;
  ListLock lock;
  if (!lock.ok()) return E_ACCESSDENIED;
  auto rules = Load();
  rules.push_back(rule);
  return Store(rules);
}

HRESULT FirewallUpdateRule(const FirewallRule& rule) {
  if (const HRESULT hr = RequireElevation(); Failed(hr)) return hr;
  ListLock lock;
  if (!lock.ok()) return E_ACCESSDENIED;
  auto rules = Load();
  for (auto& r : rules) {
    if (EqualsNoCase(r.name, rule.name)) {
      // Only the first match is replaced, the same one FirewallGetRule returns; later rules of the
      // same name stay as they were.
      r = rule;
      return Store(rules);
    }
  }
  return HResultFromWin32(ERROR_FILE_NOT_FOUND);
}

HRESULT FirewallRemoveRule(std::wstring_view name) {
  if (const HRESULT hr = RequireElevation(); Failed(hr)) return hr;
  ListLock lock;
  if (!lock.ok()) return E_ACCESSDENIED;
  auto rules = Load();
  const auto before = rules.size();
  std::erase_if(rules, [&](const FirewallRule& r) { return EqualsNoCase(r.name, name); });
  // Nothing matched: the file is left untouched and the call still succeeds.
  if (rules.size() == before) return S_OK;
  return Store(rules);
}

}  // namespace os
