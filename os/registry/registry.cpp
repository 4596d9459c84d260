// The machine's registry over SQLite.
//
// One database file, <machine root>/registry.db, in WAL mode with a long busy
// time-out, holds every hive. Every change runs in a BEGIN IMMEDIATE
// transaction, so writers of several processes queue up instead of failing,
// and readers see whole changes only. Inside a process, one connection per
// database serves all threads under one mutex.
//
// Tables:
//   reg_hives  (id, name)                     "HKEY_LOCAL_MACHINE", "HKEY_USERS\<user>"
//   reg_keys   (id, hive, parent, lname, lpath, path, name)
//              lpath is the key's path below its hive in folded case ("" for
//              the hive's root), path the same with the case it was created
//              with; name its last element, lname that in folded case.
//   reg_values (key, lname, name, type, data) in insertion order (rowid).
// A handle keeps the row id of its key: when the key is deleted (by any
// process), later calls through the handle give ERROR_KEY_DELETED, also when
// a key of the same name has been made again.
#include "os/registry/registry.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/VariadicBind.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "os/base/machine.h"
#include "os/base/security.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/registry/change_stamp.h"

namespace os {

namespace {

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kDelete | kWriteDac | kWriteOwner;
constexpr int kBusyTimeoutMs = 60000;
constexpr std::size_t kMaxKeyNameChars = 255;
constexpr std::size_t kMaxValueNameChars = 16383;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_hives(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS reg_keys(id INTEGER PRIMARY KEY, hive INTEGER NOT NULL,"
    " parent INTEGER NOT NULL, lname TEXT NOT NULL, lpath TEXT NOT NULL, path TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " UNIQUE(hive, lpath));"
    "CREATE INDEX IF NOT EXISTS reg_keys_parent ON reg_keys(parent, lname);"
    "CREATE TABLE IF NOT EXISTS reg_values(key INTEGER NOT NULL, lname TEXT NOT NULL,"
    " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, lname));";

std::string U8(std::wstring_view w) { return WideToUtf8(w); }
std::string Fold(std::wstring_view w) { return WideToUtf8(ToLowerW(w)); }

// A cached statement in use: its state and bindings are reset when the use
// ends, so the next caller starts clean.
class Stmt {
 public:
  explicit Stmt(SQLite::Statement& s) : s_(s) {}
  ~Stmt() {
    s_.tryReset();
    s_.clearBindings();
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  SQLite::Statement* operator->() { return &s_; }
  SQLite::Statement& operator*() { return s_; }

 private:
  SQLite::Statement& s_;
};

// Binds raw bytes as a blob; an empty value is still a blob (not NULL).
void BindBytes(Stmt& s, int index, const void* data, std::size_t n) {
  static const char kEmpty = 0;
  s->bind(index, n ? data : &kEmpty, static_cast<int>(n));
}

class Connection {
 public:
  explicit Connection(std::filesystem::path file) : file_(std::move(file)) {}

  // Opens the database, sets WAL and makes the tables. ERROR_SUCCESS or a code.
  LONG Open() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
      // Made by the machine's sharing rules before SQLite opens it; the WAL
      // and shared-memory files SQLite makes take over its mode and owner.
      int fd = OpenSharedObjectFile(file_, true);
      if (fd >= 0) ::close(fd);
    }
    try {
      db_ = std::make_unique<SQLite::Database>(
          file_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX, kBusyTimeoutMs);
    } catch (const SQLite::Exception&) {
      return ERROR_CANTOPEN;
    }
    // Switching to WAL needs a moment alone with the file; a first start of
    // several processes at once may have to wait for each other.
    bool wal = false;
    for (int attempt = 0; attempt < 200 && !wal; ++attempt) {
      try {
        wal = db_->execAndGet("PRAGMA journal_mode=WAL").getString() == "wal";
      } catch (const SQLite::Exception&) {
      }
      if (!wal) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!wal) return ERROR_CANTOPEN;
    Exec("PRAGMA synchronous=NORMAL");
    if (!Exec("BEGIN IMMEDIATE")) return ERROR_CANTOPEN;
    bool made = Exec(kSchema);
    if (!Exec(made ? "COMMIT" : "ROLLBACK") || !made) {
      Exec("ROLLBACK");
      return ERROR_CANTOPEN;
    }
    return ERROR_SUCCESS;
  }

  bool Exec(const char* sql) { return db_->tryExec(sql) == SQLite::OK; }

  // The statement of sql, prepared once per connection; throws
  // SQLite::Exception when it cannot be prepared.
  Stmt Prepare(const char* sql) {
    auto it = stmts_.find(sql);
    if (it == stmts_.end()) it = stmts_.emplace(sql, std::make_unique<SQLite::Statement>(*db_, sql)).first;
    return Stmt(*it->second);
  }

  std::int64_t LastRowId() { return db_->getLastInsertRowid(); }

  const std::filesystem::path& file() const { return file_; }
  // Rows changed by this connection since it opened.
  std::int64_t TotalChanges() { return db_->getTotalChanges(); }

  // Hive ids are stable for the life of the database.
  std::map<std::string, std::int64_t> hive_ids;

 private:
  std::filesystem::path file_;
  // Declared before the statements, so that they are finalized first.
  std::unique_ptr<SQLite::Database> db_;
  std::map<const char*, std::unique_ptr<SQLite::Statement>> stmts_;
};

// Thrown inside a transaction body when a row that must be there is not;
// turned into the same code as a failure of SQLite (SQLite::Exception).
struct DbError {};

std::mutex g_mutex;
// One connection per database file; a child made by fork without exec opens
// its own (the parent's connection is left alone).
std::map<std::string, std::unique_ptr<Connection>> g_connections;
pid_t g_connections_pid = 0;
std::unordered_set<RegKeyObject*> g_handles;

enum class HiveKind { kMachine, kUser };

}  // namespace

struct RegKeyObject {
  Connection* conn = nullptr;
  HiveKind kind = HiveKind::kMachine;
  std::int64_t key_id = 0;
  REGSAM sam = 0;
  // Opened through HKEY_CLASSES_ROOT: the path below the classes root, kept so
  // that keys opened below this one are looked up by the classes rule again.
  bool classes = false;
  std::wstring classes_path;
};

namespace {

enum class Predef { kNone, kMachine, kUser, kClasses, kUsers, kInvalid };

Predef PredefOf(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return Predef::kMachine;
  if (key == HKEY_CURRENT_USER) return Predef::kUser;
  if (key == HKEY_CLASSES_ROOT) return Predef::kClasses;
  if (key == HKEY_USERS) return Predef::kUsers;
  auto v = reinterpret_cast<std::uintptr_t>(key);
  if (v >= 0x80000000u && v <= 0x800000FFu) return Predef::kInvalid;
  return Predef::kNone;
}

LONG ConnectionForRoot(Connection** out) {
  pid_t pid = ::getpid();
  if (g_connections_pid != pid) {
    for (auto& [path, conn] : g_connections) (void)conn.release();
    g_connections.clear();
    g_connections_pid = pid;
  }
  std::filesystem::path file = MachinePath("registry.db");
  auto it = g_connections.find(file.string());
  if (it != g_connections.end()) {
    *out = it->second.get();
    return ERROR_SUCCESS;
  }
  auto conn = std::make_unique<Connection>(file);
  LONG rc = conn->Open();
  if (rc != ERROR_SUCCESS) return rc;
  *out = conn.get();
  g_connections.emplace(file.string(), std::move(conn));
  return ERROR_SUCCESS;
}

// Runs body inside a transaction. Writers take the write lock up front.
template <class F>
LONG InTransaction(Connection* c, bool write, F&& body) {
  if (!c->Exec(write ? "BEGIN IMMEDIATE" : "BEGIN")) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  const std::int64_t changes_before = write ? c->TotalChanges() : 0;
  LONG rc;
  try {
    rc = body();
  } catch (const DbError&) {
    rc = write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  } catch (const SQLite::Exception&) {
    rc = write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  } catch (const std::bad_alloc&) {
    rc = ERROR_OUTOFMEMORY;
  } catch (const std::exception&) {
    // Never let an exception out through the Windows-shaped calls.
    rc = ERROR_INTERNAL_ERROR;
  }
  if (rc == ERROR_SUCCESS && write) {
    if (!c->Exec("COMMIT")) {
      c->Exec("ROLLBACK");
      return ERROR_CANTWRITE;
    }
    // A write that found everything in place (a hive made before) changed
    // nothing a reader could see.
    if (c->TotalChanges() != changes_before) BumpRegChangeStamp(c->file());
    return rc;
  }
  c->Exec(write ? "ROLLBACK" : "COMMIT");
  return rc;
}

std::string HiveName(HiveKind kind) {
  if (kind == HiveKind::kMachine) return "HKEY_LOCAL_MACHINE";
  return "HKEY_USERS\\" + Fold(UserName());
}

// The id of the key at lpath of the hive, if it exists.
std::optional<std::int64_t> FindKey(Connection* c, std::int64_t hive, const std::string& lpath) {
  Stmt s = c->Prepare("SELECT id FROM reg_keys WHERE hive=?1 AND lpath=?2");
  SQLite::bind(*s, hive, lpath);
  if (s->executeStep()) return s->getColumn(0).getInt64();
  return std::nullopt;
}

struct KeyRow {
  std::int64_t hive = 0;
  std::string lpath;
  std::string path;
};

std::optional<KeyRow> LoadKey(Connection* c, std::int64_t id) {
  Stmt s = c->Prepare("SELECT hive, lpath, path FROM reg_keys WHERE id=?1");
  SQLite::bind(*s, id);
  if (s->executeStep())
    return KeyRow{s->getColumn(0).getInt64(), s->getColumn(1).getString(), s->getColumn(2).getString()};
  return std::nullopt;
}

std::int64_t InsertKey(Connection* c, std::int64_t hive, std::int64_t parent, const std::string& lpath,
                       const std::string& path, const std::wstring& name) {
  Stmt s = c->Prepare("INSERT INTO reg_keys(hive, parent, lname, lpath, path, name) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  SQLite::bind(*s, hive, parent, Fold(name), lpath, path, U8(name));
  s->exec();
  return c->LastRowId();
}

std::string JoinPath(const std::string& base, const std::string& rest) {
  if (base.empty()) return rest;
  if (rest.empty()) return base;
  return base + "\\" + rest;
}

// Creates the key at the given path (and its missing parents). Returns its id
// and whether it was made new.
std::pair<std::int64_t, bool> CreateKeyPath(Connection* c, std::int64_t hive, const std::vector<std::wstring>& parts) {
  auto root = FindKey(c, hive, "");
  if (!root) throw DbError{};
  std::int64_t id = *root;
  std::string lpath, path;
  bool created = false;
  for (const auto& part : parts) {
    lpath = JoinPath(lpath, Fold(part));
    path = JoinPath(path, U8(part));
    if (auto found = FindKey(c, hive, lpath)) {
      id = *found;
    } else {
      id = InsertKey(c, hive, id, lpath, path, part);
      created = true;
    }
  }
  return {id, created};
}

// The hive id of a kind, making the hive (and its Software\Classes key) on
// first use. Runs inside a write transaction when the hive may be new.
LONG HiveId(Connection* c, HiveKind kind, std::int64_t* out) {
  std::string name = HiveName(kind);
  if (auto it = c->hive_ids.find(name); it != c->hive_ids.end()) {
    *out = it->second;
    return ERROR_SUCCESS;
  }
  LONG rc = InTransaction(c, true, [&]() -> LONG {
    Stmt ins = c->Prepare("INSERT OR IGNORE INTO reg_hives(name) VALUES(?1)");
    SQLite::bind(*ins, name);
    ins->exec();
    Stmt sel = c->Prepare("SELECT id FROM reg_hives WHERE name=?1");
    SQLite::bind(*sel, name);
    if (!sel->executeStep()) throw DbError{};
    std::int64_t id = sel->getColumn(0).getInt64();
    if (!FindKey(c, id, "")) InsertKey(c, id, 0, "", "", L"");
    CreateKeyPath(c, id, {L"Software", L"Classes"});
    *out = id;
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_SUCCESS) c->hive_ids.emplace(name, *out);
  return rc;
}

// Splits a sub-key path. A single trailing backslash is allowed; a leading
// one or an empty element is not.
LONG SplitPath(std::wstring_view sub_key, std::vector<std::wstring>* parts) {
  parts->clear();
  if (sub_key.empty()) return ERROR_SUCCESS;
  if (sub_key.back() == L'\\') sub_key.remove_suffix(1);
  if (sub_key.empty() || sub_key.front() == L'\\') return ERROR_BAD_PATHNAME;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = sub_key.find(L'\\', start);
    std::wstring_view part = sub_key.substr(start, pos == std::wstring_view::npos ? pos : pos - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    parts->emplace_back(part);
    if (pos == std::wstring_view::npos) break;
    start = pos + 1;
  }
  return ERROR_SUCCESS;
}

std::string FoldParts(const std::vector<std::wstring>& parts) {
  std::string out;
  for (const auto& p : parts) out = JoinPath(out, Fold(p));
  return out;
}

// The lpath, in either hive, of a key named by a path below the classes root.
std::string ClassesLpath(const std::vector<std::wstring>& cparts) {
  return JoinPath("software\\classes", FoldParts(cparts));
}

std::wstring JoinWide(std::wstring_view a, std::wstring_view b) {
  if (a.empty()) return std::wstring(b);
  if (b.empty()) return std::wstring(a);
  std::wstring out(a);
  out += L'\\';
  out += b;
  return out;
}

// Where a call through a handle (predefined or opened) lands.
struct Target {
  Connection* conn = nullptr;
  HiveKind kind = HiveKind::kMachine;
  std::int64_t hive = 0;
  std::int64_t key_id = 0;
  std::string lpath;  // the key's lpath
  REGSAM rights = 0;
  bool classes = false;
  std::wstring classes_path;
};

REGSAM PredefRights(HiveKind kind) {
  if (kind == HiveKind::kMachine && !IsElevated()) return KEY_READ;
  return KEY_ALL_ACCESS;
}

// Resolves a handle to its key. Runs inside a transaction.
LONG ResolveHandle(HKEY key, Connection* root_conn, Target* t) {
  Predef p = PredefOf(key);
  if (p == Predef::kInvalid || p == Predef::kUsers) return ERROR_INVALID_HANDLE;
  if (p == Predef::kNone) {
    if (!key || !g_handles.count(key)) return ERROR_INVALID_HANDLE;
    t->conn = key->conn;
    t->kind = key->kind;
    t->key_id = key->key_id;
    t->rights = key->sam;
    t->classes = key->classes;
    t->classes_path = key->classes_path;
    auto row = LoadKey(t->conn, t->key_id);
    if (!row) return ERROR_KEY_DELETED;
    t->hive = row->hive;
    t->lpath = row->lpath;
    return ERROR_SUCCESS;
  }
  t->conn = root_conn;
  if (p == Predef::kClasses) {
    // The classes root itself is the user's Software\Classes (which always
    // exists, so it wins by the classes rule); its sub-keys merge.
    t->kind = HiveKind::kUser;
    t->classes = true;
    t->rights = KEY_ALL_ACCESS;
  } else {
    t->kind = p == Predef::kMachine ? HiveKind::kMachine : HiveKind::kUser;
    t->rights = PredefRights(t->kind);
  }
  auto it = root_conn->hive_ids.find(HiveName(t->kind));
  if (it == root_conn->hive_ids.end()) return ERROR_INVALID_HANDLE;
  t->hive = it->second;
  t->lpath = p == Predef::kClasses ? "software\\classes" : "";
  auto id = FindKey(root_conn, t->hive, t->lpath);
  if (!id) return ERROR_KEY_DELETED;
  t->key_id = *id;
  return ERROR_SUCCESS;
}

// Makes sure both hives of the current root exist, and gives the connection
// for calls through predefined handles.
LONG Prepare(Connection** conn) {
  LONG rc = ConnectionForRoot(conn);
  if (rc != ERROR_SUCCESS) return rc;
  std::int64_t id;
  rc = HiveId(*conn, HiveKind::kMachine, &id);
  if (rc == ERROR_SUCCESS) rc = HiveId(*conn, HiveKind::kUser, &id);
  return rc;
}

bool NeedsElevation(HiveKind kind) { return kind == HiveKind::kMachine && !IsElevated(); }

struct Located {
  HiveKind kind = HiveKind::kMachine;
  std::int64_t hive = 0;
  std::optional<std::int64_t> id;
  std::string lpath;
  bool classes = false;
  std::wstring classes_path;
};

// Finds the key named by sub_key below the target. For classes handles the
// HKCU\Software\Classes key wins over the HKLM one.
LONG Locate(Connection* c, const Target& t, const std::vector<std::wstring>& parts, std::wstring_view sub_key,
            Located* out) {
  std::string rel = FoldParts(parts);
  if (!t.classes) {
    out->kind = t.kind;
    out->hive = t.hive;
    out->lpath = JoinPath(t.lpath, rel);
    out->id = FindKey(c, t.hive, out->lpath);
    return ERROR_SUCCESS;
  }
  out->classes = true;
  std::wstring trimmed(sub_key);
  if (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  out->classes_path = JoinWide(t.classes_path, trimmed);
  std::vector<std::wstring> cparts;
  LONG rc = SplitPath(out->classes_path, &cparts);
  if (rc != ERROR_SUCCESS) return rc;
  std::string lpath = ClassesLpath(cparts);
  std::int64_t user_hive = c->hive_ids.at(HiveName(HiveKind::kUser));
  std::int64_t machine_hive = c->hive_ids.at(HiveName(HiveKind::kMachine));
  out->lpath = lpath;
  if (auto id = FindKey(c, user_hive, lpath)) {
    out->kind = HiveKind::kUser;
    out->hive = user_hive;
    out->id = id;
    return ERROR_SUCCESS;
  }
  out->kind = HiveKind::kMachine;
  out->hive = machine_hive;
  out->id = FindKey(c, machine_hive, lpath);
  return ERROR_SUCCESS;
}

std::vector<std::wstring> SplitStored(const std::string& lpath_or_path) {
  std::vector<std::wstring> parts;
  std::wstring w = Utf8ToWide(lpath_or_path);
  if (!w.empty()) SplitPath(w, &parts);
  return parts;
}

// The stored, case-kept path of a key row.
std::string StoredPath(Connection* c, std::int64_t id) {
  auto row = LoadKey(c, id);
  return row ? row->path : std::string();
}

HKEY NewHandle(Connection* c, HiveKind kind, std::int64_t id, REGSAM sam, bool classes, std::wstring classes_path) {
  auto* h = new RegKeyObject;
  h->conn = c;
  h->kind = kind;
  h->key_id = id;
  h->sam = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  h->classes = classes;
  h->classes_path = std::move(classes_path);
  g_handles.insert(h);
  return h;
}

struct ValueRow {
  DWORD type = 0;
  std::string data;
  std::string name;
};

std::optional<ValueRow> LoadValue(Connection* c, std::int64_t key, std::wstring_view name) {
  Stmt s = c->Prepare("SELECT type, data, name FROM reg_values WHERE key=?1 AND lname=?2");
  SQLite::bind(*s, key, Fold(name));
  if (s->executeStep())
    return ValueRow{static_cast<DWORD>(s->getColumn(0).getInt64()), s->getColumn(1).getString(),
                    s->getColumn(2).getString()};
  return std::nullopt;
}

bool HasSubKeys(Connection* c, std::int64_t id) {
  Stmt s = c->Prepare("SELECT 1 FROM reg_keys WHERE parent=?1 LIMIT 1");
  SQLite::bind(*s, id);
  return s->executeStep();
}

void DeleteValuesOf(Connection* c, std::int64_t id) {
  Stmt v = c->Prepare("DELETE FROM reg_values WHERE key=?1");
  SQLite::bind(*v, id);
  v->exec();
}

void DeleteKeyRow(Connection* c, std::int64_t id) {
  DeleteValuesOf(c, id);
  Stmt k = c->Prepare("DELETE FROM reg_keys WHERE id=?1");
  SQLite::bind(*k, id);
  k->exec();
}

// Deletes every key below lpath of the hive (not the key itself) with values.
void DeleteBelow(Connection* c, std::int64_t hive, const std::string& lpath) {
  std::string lo = lpath.empty() ? std::string() : lpath + "\\";
  std::string hi = lpath.empty() ? std::string("\xFF") : lpath + "]";
  // The hive's root has lpath "" and is excluded by lpath > lo when lo is "".
  Stmt v = c->Prepare(
      "DELETE FROM reg_values WHERE key IN (SELECT id FROM reg_keys WHERE hive=?1 AND lpath>?2 AND lpath<?3)");
  SQLite::bind(*v, hive, lo, hi);
  v->exec();
  Stmt k = c->Prepare("DELETE FROM reg_keys WHERE hive=?1 AND lpath>?2 AND lpath<?3");
  SQLite::bind(*k, hive, lo, hi);
  k->exec();
}

// Copies a name into a caller's buffer the way the Enum calls do.
LONG CopyName(const std::wstring& name, wchar_t* buf, DWORD* len) {
  if (!len) return ERROR_INVALID_PARAMETER;
  if (!buf || *len < name.size() + 1) {
    if (*len > 0 && buf) buf[0] = 0;
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), buf);
  buf[name.size()] = 0;
  *len = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The common frame of the calls through a handle: under the process lock,
// with both hives of the root in place, in a transaction on the handle's
// connection, body(c, t) runs with the handle resolved to its key.
template <class F>
LONG WithKey(HKEY key, bool write, F&& body) {
  std::lock_guard lock(g_mutex);
  Connection* root = nullptr;
  LONG rc = Prepare(&root);
  if (rc != ERROR_SUCCESS) return rc;
  Connection* c = PredefOf(key) == Predef::kNone && g_handles.count(key) ? key->conn : root;
  return InTransaction(c, write, [&]() -> LONG {
    Target t;
    LONG r = ResolveHandle(key, root, &t);
    if (r != ERROR_SUCCESS) return r;
    return body(c, t);
  });
}

// WithKey for the calls that name a sub-key: body(c, t, parts, loc) runs with
// the sub-key split into parts and looked up (loc.id is empty when missing).
template <class F>
LONG WithSubKey(HKEY key, std::wstring_view sub_key, bool write, F&& body) {
  std::vector<std::wstring> parts;
  LONG rc = SplitPath(sub_key, &parts);
  if (rc != ERROR_SUCCESS) return rc;
  return WithKey(key, write, [&](Connection* c, const Target& t) -> LONG {
    Located loc;
    LONG r = Locate(c, t, parts, sub_key, &loc);
    if (r != ERROR_SUCCESS) return r;
    return body(c, t, parts, loc);
  });
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, std::wstring_view sub_key, DWORD options, REGSAM sam, HKEY* result) {
  (void)options;
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithSubKey(key, sub_key, false,
                    [&](Connection* c, const Target&, const std::vector<std::wstring>&, const Located& loc) -> LONG {
                      if (!loc.id) return ERROR_FILE_NOT_FOUND;
                      if ((sam & kWriteRights) && NeedsElevation(loc.kind)) return ERROR_ACCESS_DENIED;
                      *result = NewHandle(c, loc.kind, *loc.id, sam, loc.classes, loc.classes_path);
                      return ERROR_SUCCESS;
                    });
}

LONG RegCreateKeyExW(HKEY key, std::wstring_view sub_key, REGSAM sam, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithSubKey(
      key, sub_key, true,
      [&](Connection* c, const Target& t, const std::vector<std::wstring>& parts, const Located& loc) -> LONG {
        if (loc.id) {
          if ((sam & kWriteRights) && NeedsElevation(loc.kind)) return ERROR_ACCESS_DENIED;
          if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
          *result = NewHandle(c, loc.kind, *loc.id, sam, loc.classes, loc.classes_path);
          return ERROR_SUCCESS;
        }
        std::int64_t hive = loc.hive;
        HiveKind kind = loc.kind;
        std::vector<std::wstring> full;
        if (loc.classes) {
          // A new classes key goes to HKLM when the caller may write there, else
          // to the user's own classes.
          if (NeedsElevation(HiveKind::kMachine)) {
            kind = HiveKind::kUser;
            hive = c->hive_ids.at(HiveName(kind));
          }
          std::vector<std::wstring> cparts;
          SplitPath(loc.classes_path, &cparts);
          full = {L"Software", L"Classes"};
          full.insert(full.end(), cparts.begin(), cparts.end());
        } else {
          if (NeedsElevation(kind)) return ERROR_ACCESS_DENIED;
          if (!(t.rights & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
          full = SplitStored(StoredPath(c, t.key_id));
          full.insert(full.end(), parts.begin(), parts.end());
        }
        auto [id, created] = CreateKeyPath(c, hive, full);
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = NewHandle(c, kind, id, sam, loc.classes, loc.classes_path);
        return ERROR_SUCCESS;
      });
}

LONG RegQueryValueExW(HKEY key, std::wstring_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  return WithKey(key, false, [&](Connection* c, const Target& t) -> LONG {
    if (!(t.rights & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto v = LoadValue(c, t.key_id, name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    DWORD need = static_cast<DWORD>(v->data.size());
    if (!data) {
      if (size) *size = need;
      return ERROR_SUCCESS;
    }
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(data, v->data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
  });
}

LONG RegSetValueExW(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  return WithKey(key, true, [&](Connection* c, const Target& t) -> LONG {
    if (!(t.rights & KEY_SET_VALUE) || NeedsElevation(t.kind)) return ERROR_ACCESS_DENIED;
    Stmt s = c->Prepare(
        "INSERT INTO reg_values(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT(key, lname) DO UPDATE SET type=excluded.type, data=excluded.data");
    SQLite::bind(*s, t.key_id, Fold(name), U8(name), static_cast<std::int64_t>(type));
    BindBytes(s, 5, data, size);
    s->exec();
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY key, std::wstring_view name) {
  return WithKey(key, true, [&](Connection* c, const Target& t) -> LONG {
    if (!(t.rights & KEY_SET_VALUE) || NeedsElevation(t.kind)) return ERROR_ACCESS_DENIED;
    Stmt s = c->Prepare("DELETE FROM reg_values WHERE key=?1 AND lname=?2");
    SQLite::bind(*s, t.key_id, Fold(name));
    return s->exec() > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegDeleteKeyExW(HKEY key, std::wstring_view sub_key, REGSAM sam) {
  (void)sam;
  return WithSubKey(key, sub_key, true,
                    [&](Connection* c, const Target& t, const std::vector<std::wstring>&, const Located& loc) -> LONG {
                      if (!loc.id) return ERROR_FILE_NOT_FOUND;
                      // A hive's root and its classes root stay.
                      if (loc.lpath.empty() || (loc.lpath == "software\\classes" && (t.classes || loc.classes)))
                        return ERROR_ACCESS_DENIED;
                      if (NeedsElevation(loc.kind)) return ERROR_ACCESS_DENIED;
                      if (HasSubKeys(c, *loc.id)) return ERROR_ACCESS_DENIED;
                      DeleteKeyRow(c, *loc.id);
                      return ERROR_SUCCESS;
                    });
}

LONG RegDeleteKeyW(HKEY key, std::wstring_view sub_key) { return RegDeleteKeyExW(key, sub_key, 0); }

LONG RegDeleteTreeW(HKEY key, std::wstring_view sub_key) {
  return WithSubKey(
      key, sub_key, true,
      [&](Connection* c, const Target&, const std::vector<std::wstring>& parts, const Located& loc) -> LONG {
        if (!loc.id) return ERROR_FILE_NOT_FOUND;
        if (NeedsElevation(loc.kind)) return ERROR_ACCESS_DENIED;
        DeleteBelow(c, loc.hive, loc.lpath);
        bool keep = parts.empty() || loc.lpath.empty() || (loc.classes && loc.lpath == "software\\classes");
        if (keep) {
          DeleteValuesOf(c, *loc.id);
        } else {
          DeleteKeyRow(c, *loc.id);
        }
        return ERROR_SUCCESS;
      });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* name_len) {
  if (!name_len) return ERROR_INVALID_PARAMETER;
  return WithKey(key, false, [&](Connection* c, const Target& t) -> LONG {
    if (!(t.rights & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    std::int64_t first = t.key_id, second = t.key_id;
    if (t.classes) {
      // Through the classes root the user's and the machine's keys merge.
      std::vector<std::wstring> cparts;
      SplitPath(t.classes_path, &cparts);
      std::string lpath = ClassesLpath(cparts);
      auto u = FindKey(c, c->hive_ids.at(HiveName(HiveKind::kUser)), lpath);
      auto m = FindKey(c, c->hive_ids.at(HiveName(HiveKind::kMachine)), lpath);
      first = u ? *u : -1;
      second = m ? *m : -1;
    }
    Stmt s = c->Prepare(
        "SELECT MIN(name), lname FROM reg_keys WHERE parent IN (?1, ?2) GROUP BY lname ORDER BY lname"
        " LIMIT 1 OFFSET ?3");
    SQLite::bind(*s, first, second, static_cast<std::int64_t>(index));
    if (!s->executeStep()) return ERROR_NO_MORE_ITEMS;
    return CopyName(Utf8ToWide(s->getColumn(0).getString()), name, name_len);
  });
}

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* name_len, DWORD* type, BYTE* data, DWORD* data_size) {
  if (!name_len || (data && !data_size)) return ERROR_INVALID_PARAMETER;
  return WithKey(key, false, [&](Connection* c, const Target& t) -> LONG {
    if (!(t.rights & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    Stmt s = c->Prepare("SELECT name, type, data FROM reg_values WHERE key=?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    SQLite::bind(*s, t.key_id, static_cast<std::int64_t>(index));
    if (!s->executeStep()) return ERROR_NO_MORE_ITEMS;
    std::string bytes = s->getColumn(2).getString();
    LONG nr = CopyName(Utf8ToWide(s->getColumn(0).getString()), name, name_len);
    if (nr != ERROR_SUCCESS) return nr;
    if (type) *type = static_cast<DWORD>(s->getColumn(1).getInt64());
    DWORD need = static_cast<DWORD>(bytes.size());
    if (data_size) {
      if (data && *data_size < need) {
        *data_size = need;
        return ERROR_MORE_DATA;
      }
      if (data && need) std::memcpy(data, bytes.data(), need);
      *data_size = need;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  Predef p = PredefOf(key);
  if (p != Predef::kNone) return p == Predef::kInvalid ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
  std::lock_guard lock(g_mutex);
  if (!key || !g_handles.erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

}  // namespace os
