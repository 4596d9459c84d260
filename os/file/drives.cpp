/*
 * Keeps the machine's drive table and answers volume and device queries from it. Lookups go
 * through ReadTable, which reads <root>/drives.json through a cache keyed by the file's stat, or
 * gives the thread's held copy under a DriveTableHold. Lookup then yields a letter's configured
 * DriveSpec, or the defaults of a letter whose folder exists (C: always). ConfigureDrive and
 * RemoveDriveConfig rewrite the whole file and bump a write count so held threads read again.
 * OpenDeviceW makes DeviceObject handles, and the queries find the drive behind one through
 * DriveOfHandle.
 */
#include "os/file/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "os/base/json_parse.h"
#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace os {
namespace {

wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }
bool IsLetter(wchar_t c) { return c >= L'A' && c <= L'Z'; }
// The table's key of an upper-case letter: L'C' becomes "C", so lower-case keys in the file are
// never found.
std::string Key(wchar_t letter) { return std::string(1, static_cast<char>(letter)); }

// The paths below the machine root that readers need on every path mapping:
// the root is named without creating it, and the paths are made again only
// when it changes (a test may point the process at another root). Each set
// is kept for the rest of the process, so a reference stays good on every
// thread, and paths still map from exit handlers.
struct RootPaths {
  fs::path root;
  fs::path table_file;
  std::string drives;  // "<root>/drives/", the default folders' parent
};
// The environment shortcut is taken only when the variable's text equals the last set's root
// exactly; otherwise MachineRootPath is asked. Sets are never freed, so a reference handed out
// earlier stays valid on any thread, and ReadTable can compare sets by address.
const RootPaths& CurrentRootPaths() {
  static std::atomic<const RootPaths*> current{nullptr};
  // Heap objects that are never deleted, so they are still there when exit handlers map paths.
  static std::mutex* const made_mutex = new std::mutex;
  static auto* const made = new std::vector<std::unique_ptr<const RootPaths>>;
  const RootPaths* paths = current.load(std::memory_order_acquire);
  // The root named by the environment as it stands is MachineRootPath's
  // answer as it stands: asked on every mapping, without making a path.
  const char* named = std::getenv("KELVARS_MACHINE_ROOT");
  if (paths && named && *named && paths->root.native() == named) return *paths;
  fs::path root = MachineRootPath();
  if (paths && root.native() == paths->root.native()) return *paths;
  std::lock_guard lock(*made_mutex);
  // Each root is added at most once, so at most one kept set matches.
  for (const auto& kept : *made)
    if (root.native() == kept->root.native()) paths = kept.get();
  // paths may still hold the previous root's set when no kept set matched, hence the second check.
  if (!paths || root.native() != paths->root.native()) {
    auto fresh = std::make_unique<RootPaths>();
    fresh->table_file = root / "drives.json";
    // The trailing slash lets DefaultHost append a letter directly: root /m gives "/m/drives/" and
    // then "/m/drives/d".
    fresh->drives = (root / "drives").native() + '/';
    fresh->root = std::move(root);
    paths = made->emplace_back(std::move(fresh)).get();
  }
  // Pairs with the acquire load above, so a thread that sees the pointer also sees the set's
  // finished fields.
  current.store(paths, std::memory_order_release);
  return *paths;
}

// Adding 32 lower-cases the letter: D gives "<root>/drives/d".
fs::path DefaultHost(wchar_t letter) {
  std::string dir = CurrentRootPaths().drives;
  dir.push_back(static_cast<char>(letter + 32));
  return dir;
}

struct NamedValue {
  const char* name;
  DWORD value;
};
// The names "type" and "bus" take in the JSON; a value missing here is written as its number.
constexpr NamedValue kTypes[] = {{"unknown", DRIVE_UNKNOWN}, {"removable", DRIVE_REMOVABLE},
                                 {"fixed", DRIVE_FIXED},     {"remote", DRIVE_REMOTE},
                                 {"cdrom", DRIVE_CDROM},     {"ramdisk", DRIVE_RAMDISK}};
constexpr NamedValue kBuses[] = {{"unknown", BusTypeUnknown}, {"scsi", BusTypeScsi}, {"atapi", BusTypeAtapi},
                                 {"ata", BusTypeAta},         {"usb", BusTypeUsb},   {"raid", BusTypeRAID},
                                 {"sas", BusTypeSas},         {"sata", BusTypeSata}, {"sd", BusTypeSd},
                                 {"virtual", BusTypeVirtual}, {"nvme", BusTypeNvme}};

// A value with no name comes back as its number, which ValueOf reads back through its unsigned
// branch: bus 9 is written as 9.
template <std::size_t N>
json NameOf(const NamedValue (&table)[N], DWORD value) {
  for (const auto& e : table)
    if (e.value == value) return e.name;
  return value;
}
// Accepts an unsigned number or a known name; anything else gives nullopt, and the caller keeps
// its default.
template <std::size_t N>
std::optional<DWORD> ValueOf(const NamedValue (&table)[N], const json& j) {
  if (j.is_number_unsigned()) return j.get<DWORD>();
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    for (const auto& e : table)
      if (s == e.name) return e.value;
  }
  return std::nullopt;
}

// A probe answer: a value, or the text "fail".
template <class T>
json Answer(const std::optional<T>& v) {
  if (!v) return "fail";
  return *v;
}
// A missing key leaves out as it was (the letter's default); "fail" empties it so the query fails;
// a value of the wrong JSON type is ignored.
template <class T>
void ReadAnswer(const json& obj, const char* key, std::optional<T>& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (it->is_string() && it->template get<std::string>() == "fail") {
    out.reset();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->template get<bool>();
  } else {
    if (it->is_number_unsigned()) out = it->template get<T>();
  }
}

// host is left out when empty so the entry keeps the default folder; free_bytes and total_bytes
// are left out when empty, meaning the host's numbers.
json ToJson(const DriveSpec& d) {
  json j = json::object();
  if (!d.host.empty()) j["host"] = d.host.string();
  j["type"] = NameOf(kTypes, d.type);
  j["fs"] = WideToUtf8(d.file_system);
  j["read_only"] = d.read_only;
  // Both branches are wrapped in json so the conditional has one type.
  j["device"] = d.device_number ? json(*d.device_number) : json("fail");
  j["bus"] = NameOf(kBuses, d.bus_type);
  j["trim"] = Answer(d.trim_enabled);
  j["seek_penalty"] = Answer(d.seek_penalty);
  j["rotation"] = Answer(d.rotation_rate);
  if (d.free_bytes) j["free_bytes"] = *d.free_bytes;
  if (d.total_bytes) j["total_bytes"] = *d.total_bytes;
  j["serial"] = d.serial_number;
  return j;
}

// Starts from DefaultDrive, so every missing or mistyped key keeps the letter's default.
DriveSpec FromJson(wchar_t letter, const json& j) {
  DriveSpec d = DefaultDrive(letter);
  if (!j.is_object()) return d;
  if (auto it = j.find("host"); it != j.end() && it->is_string()) {
    fs::path host = it->get<std::string>();
    d.host = host.is_relative() ? MachineRootPath() / host : host;
  }
  if (auto it = j.find("type"); it != j.end())
    if (auto v = ValueOf(kTypes, *it)) d.type = *v;
  if (auto it = j.find("fs"); it != j.end() && it->is_string()) d.file_system = Utf8ToWide(it->get<std::string>());
  if (auto it = j.find("read_only"); it != j.end() && it->is_boolean()) d.read_only = it->get<bool>();
  ReadAnswer(j, "device", d.device_number);
  if (auto it = j.find("bus"); it != j.end())
    if (auto v = ValueOf(kBuses, *it)) d.bus_type = *v;
  ReadAnswer(j, "trim", d.trim_enabled);
  ReadAnswer(j, "seek_penalty", d.seek_penalty);
  ReadAnswer(j, "rotation", d.rotation_rate);
  // A missing key or "fail" leaves these fields empty, which means the host's numbers; n is reset
  // between reads so free_bytes' value cannot carry into total_bytes.
  std::optional<std::uint64_t> n;
  ReadAnswer(j, "free_bytes", n);
  if (n) d.free_bytes = n;
  n.reset();
  ReadAnswer(j, "total_bytes", n);
  if (n) d.total_bytes = n;
  if (auto it = j.find("serial"); it != j.end() && it->is_number_unsigned()) d.serial_number = it->get<std::uint32_t>();
  return d;
}

// The parsed drives.json: the file's entries and the drive of each letter
// A..Y that it names.
struct Table {
  // The whole parsed object, keys that are no drive letter included, so ConfigureDrive writes them
  // back unchanged.
  json entries = json::object();
  // Indexed by letter - 'A' for A..Y; Z: never comes from the table.
  std::array<std::optional<DriveSpec>, 25> drives;
};
using TablePtr = std::shared_ptr<const Table>;

// The table, kept while the file stays the same (one stat per read: every
// path mapping asks). Writes replace the file, so a new inode tells a change
// even within one tick of the file system's clock.
struct TableCache {
  std::mutex mutex;
  fs::path file;
  // The stat of the file the table was read from; every one of these must match for the table to
  // be reused.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  TablePtr table;  // null: nothing read yet
};
TableCache& Cache() {
  static TableCache* cache = new TableCache;  // never destroyed: used until exit
  return *cache;
}

// A missing or non-regular file gives this shared table and is not cached, so each read stats
// again.
TablePtr EmptyTable() {
  static const TablePtr empty = std::make_shared<const Table>();
  return empty;
}

// Counts the process's own writes of the table, so that a held table
// (DriveTableHold) gives way to them.
std::atomic<std::uint64_t> g_table_writes{0};

// The table a thread holds: the one it read last while held, for the root
// and the count of own writes it was read under.
struct Held {
  // Live DriveTableHold objects on this thread; 0 means reads are not held.
  int depth = 0;
  TablePtr table;
  // Compared by address; CurrentRootPaths never frees a set, so equal addresses mean the same
  // root.
  const RootPaths* root = nullptr;
  std::uint64_t writes = 0;
};
thread_local Held t_held;

// The stat runs outside the lock; a miss reads and parses under it, so threads missing together
// parse one after another. Entries that are not objects stay in entries but give no drive.
TablePtr ReadTableFromFile(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return EmptyTable();
  TableCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  if (cache.table && cache.file == file && cache.dev == st.st_dev && cache.ino == st.st_ino &&
      cache.size == st.st_size && cache.mtime.tv_sec == st.st_mtim.tv_sec &&
      cache.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return cache.table;
  }
  std::ifstream in(file, std::ios::binary);
  auto table = std::make_shared<Table>();
  json j = ParseJsonOrDiscarded(in);
  if (j.is_object()) table->entries = std::move(j);
  for (wchar_t letter = L'A'; letter <= L'Y'; ++letter) {
    auto it = table->entries.find(Key(letter));
    if (it != table->entries.end() && it->is_object()) table->drives[letter - L'A'] = FromJson(letter, *it);
  }
  cache.file = file;
  cache.dev = st.st_dev;
  cache.ino = st.st_ino;
  cache.size = st.st_size;
  cache.mtime = st.st_mtim;
  cache.table = table;
  return table;
}

// Unheld, each call goes to the stat-keyed cache. Held, the thread's table is kept while both the
// root and the process's write count are those it was read under.
TablePtr ReadTable() {
  const RootPaths& root = CurrentRootPaths();
  Held& held = t_held;
  if (held.depth == 0) return ReadTableFromFile(root.table_file);
  // Counted before the read: a write racing it makes the next call read again.
  const std::uint64_t writes = g_table_writes.load(std::memory_order_acquire);
  if (held.table && held.root == &root && held.writes == writes) return held.table;
  held.table = ReadTableFromFile(root.table_file);
  held.root = &root;
  held.writes = writes;
  return held.table;
}

bool WriteTable(const json& j) {
  const bool written = WriteFileAtomically(MachineRoot() / "drives.json", j.dump(2) + '\n');
  // Even a failed write may have replaced the file.
  g_table_writes.fetch_add(1, std::memory_order_acq_rel);
  if (!written) return false;
  TableCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  // Forces the next read to parse even if the stat happened to match.
  cache.table.reset();
  return true;
}

// The drive of an upper-case letter A..Y as the table has it.
std::optional<DriveSpec> Lookup(wchar_t letter, const Table& table) {
  // An entry wins even when its folder is missing; without one, a letter counts only when its
  // default folder exists, C: always.
  if (letter < L'A' || letter > L'Y') return std::nullopt;
  if (const auto& named = table.drives[letter - L'A']) return named;
  std::error_code ec;
  if (letter == L'C' || fs::is_directory(DefaultHost(letter), ec)) return DefaultDrive(letter);
  return std::nullopt;
}

// Z:'s probe answers and device number are empty, so the device-number and solid-state queries
// fail on it.
DriveSpec HostDrive() {
  DriveSpec d = DefaultDrive(L'Z');
  d.host = "/";
  d.type = DRIVE_REMOTE;
  d.file_system = L"HOSTFS";
  d.device_number.reset();
  d.bus_type = BusTypeUnknown;
  d.trim_enabled.reset();
  d.seek_penalty.reset();
  d.rotation_rate.reset();
  return d;
}

fs::path HostOf(const DriveSpec& d) { return d.host.empty() ? DefaultHost(d.letter) : d.host; }

// Free and total bytes of a drive: configured numbers win over the host's.
bool SpaceOf(const DriveSpec& d, std::uint64_t* free_bytes, std::uint64_t* total_bytes) {
  std::uint64_t host_free = 0, host_total = 0;
  if (!d.free_bytes || !d.total_bytes) {
    struct statvfs st {};
    fs::path host = HostOf(d);
    if (::statvfs(host.c_str(), &st) != 0) {
      SetLastErrorFromErrno();
      return false;
    }
    host_free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    host_total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
  }
  std::uint64_t f = d.free_bytes.value_or(host_free);
  std::uint64_t t = d.total_bytes.value_or(host_total);
  // Total is raised to free: a configured 500 GiB free on a 100 GiB host reports 500 GiB total.
  if (t < f) t = f;
  *free_bytes = f;
  *total_bytes = t;
  return true;
}

// "C:" or "C:\" (either case) -> 'C'; 0 for anything else.
wchar_t RootLetter(std::wstring_view root) {
  // "C:", "c:\" and "C:/" give 'C'; "C:x", "CC" and "C:\a" give 0.
  if (root.size() < 2 || root.size() > 3 || root[1] != L':') return 0;
  if (root.size() == 3 && root[2] != L'\\' && root[2] != L'/') return 0;
  wchar_t c = Upper(root[0]);
  return IsLetter(c) ? c : 0;
}

// The handle OpenDeviceW returns; letter 0 marks a whole-disk handle, which is answered through
// its disk number.
class DeviceObject : public KernelObject {
 public:
  DeviceObject(wchar_t letter, DWORD disk, DWORD access) : letter_(letter), disk_(disk), access_(access) {}
  wchar_t letter() const { return letter_; }
  DWORD disk() const { return disk_; }

 private:
  wchar_t letter_;  // 0 for a whole disk
  DWORD disk_;
  DWORD access_;
};

// The letters of a disk, ascending, as the table has them now.
std::vector<DriveSpec> DrivesOfDisk(DWORD disk) {
  std::vector<DriveSpec> out;
  TablePtr table = ReadTable();
  for (wchar_t l = L'A'; l <= L'Y'; ++l) {
    auto d = Lookup(l, *table);
    if (d && d->device_number && *d->device_number == disk) out.push_back(*d);
  }
  return out;
}

// The drive whose answers a device handle gives.
std::optional<DriveSpec> DriveOfHandle(HANDLE h, const DeviceObject** device) {
  // Any handle that is not a DeviceObject gives ERROR_INVALID_HANDLE.
  auto* dev = dynamic_cast<const DeviceObject*>(h);
  if (!dev) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (device) *device = dev;
  std::optional<DriveSpec> d;
  // The drive is looked up again on each query, so a changed or removed entry shows at once; a
  // disk handle takes its lowest letter, and a disk with no letters left gives
  // ERROR_FILE_NOT_FOUND.
  if (dev->letter()) {
    d = GetDrive(dev->letter());
  } else {
    auto drives = DrivesOfDisk(dev->disk());
    if (!drives.empty()) d = drives.front();
  }
  if (!d) SetLastError(ERROR_FILE_NOT_FOUND);
  return d;
}

// The member pointer picks which probe answer; an empty one fails with ERROR_INVALID_FUNCTION; out
// may be null.
template <class T>
bool Answer(HANDLE h, std::optional<T> DriveSpec::*field, T* out) {
  auto d = DriveOfHandle(h, nullptr);
  if (!d) return false;
  const std::optional<T>& v = (*d).*field;
  if (!v) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  if (out) *out = *v;
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

DriveSpec DefaultDrive(wchar_t letter) {
  letter = Upper(letter);
  DriveSpec d;
  d.letter = letter;
  // C: gives 0, D: 1, Y: 22, A: 24, B: 25, and Z: 23; a character that is no letter gets none.
  if (IsLetter(letter)) d.device_number = letter >= L'C' ? DWORD(letter - L'C') : DWORD(letter - L'A' + 24);
  // The letter's code goes in the low bits: C: gives 0x4B560043.
  d.serial_number = 0x4B560000u | static_cast<std::uint32_t>(letter);
  return d;
}

std::optional<DriveSpec> GetDrive(wchar_t letter) {
  letter = Upper(letter);
  if (letter == L'Z') return HostDrive();
  return Lookup(letter, *ReadTable());
}

// Keeps the other entries and replaces this letter's whole entry; the host folder is made before
// the write, and a failure to make it is ignored.
bool ConfigureDrive(const DriveSpec& drive) {
  wchar_t letter = Upper(drive.letter);
  if (letter < L'A' || letter > L'Y') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DriveSpec d = drive;
  d.letter = letter;
  json table = ReadTable()->entries;
  table[Key(letter)] = ToJson(d);
  std::error_code ec;
  fs::create_directories(HostOf(d), ec);
  return WriteTable(table);
}

bool RemoveDriveConfig(wchar_t letter) {
  letter = Upper(letter);
  json table = ReadTable()->entries;
  // A letter with no entry needs no write and counts as success.
  if (!table.contains(Key(letter))) return true;
  table.erase(Key(letter));
  return WriteTable(table);
}

DriveTableHold::DriveTableHold() { ++t_held.depth; }

DriveTableHold::~DriveTableHold() {
  // Only the outermost hold clears the kept table, so the next unheld read stats the file again.
  if (--t_held.depth == 0) t_held = Held{};
}

// Goes through Lookup, so a default folder counts only when it exists, and C: counts regardless.
fs::path DriveTable::HostDirIfConfigured(wchar_t letter) {
  letter = Upper(letter);
  if (letter < L'A' || letter > L'Y') return {};
  auto d = Lookup(letter, *ReadTable());
  return d ? HostOf(*d) : fs::path();
}

fs::path DriveTable::HostDirAsIs(wchar_t letter) {
  // Asked on every path mapping: no copy of the drive's whole description.
  letter = Upper(letter);
  if (letter == L'Z') return "/";
  if (letter < L'A' || letter > L'Y') return {};
  TablePtr table = ReadTable();
  // Reads the table's slot directly instead of Lookup, which would copy the whole DriveSpec.
  if (const auto& named = table->drives[letter - L'A']) return HostOf(*named);
  fs::path dir = DefaultHost(letter);
  std::error_code ec;
  if (letter == L'C' || fs::is_directory(dir, ec)) return dir;
  return {};
}

fs::path DriveTable::HostDir(wchar_t letter) {
  letter = Upper(letter);
  if (letter == L'Z') return "/";
  fs::path dir = HostDirIfConfigured(letter);
  // The folder is created for C: whether it is the default or a configured host.
  if (letter == L'C' && !dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
  }
  return dir;
}

DWORD GetLogicalDrives() {
  TablePtr table = ReadTable();
  // Z: is always present; with C: and D: the mask is 0x200000C.
  DWORD mask = 1u << 25;  // Z:
  for (wchar_t l = L'A'; l <= L'Y'; ++l)
    if (Lookup(l, *table)) mask |= 1u << (l - L'A');
  return mask;
}

DWORD GetDriveTypeW(std::wstring_view root) {
  wchar_t letter = RootLetter(root);
  if (!letter) return DRIVE_NO_ROOT_DIR;
  auto d = GetDrive(letter);
  return d ? d->type : DRIVE_NO_ROOT_DIR;
}

bool GetVolumeInformationW(std::wstring_view root, std::wstring* volume_name, DWORD* serial_number,
                           DWORD* max_component_length, DWORD* file_system_flags, std::wstring* file_system_name) {
  wchar_t letter = RootLetter(root);
  if (!letter) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  auto d = GetDrive(letter);
  std::error_code ec;
  // HostDir creates C:'s folder, so C: passes even before first use; another drive fails while its
  // host folder is missing.
  if (!d || !fs::is_directory(DriveTable::HostDir(letter), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (volume_name) volume_name->clear();
  if (serial_number) *serial_number = d->serial_number;
  if (max_component_length) *max_component_length = 255;
  if (file_system_flags) {
    *file_system_flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    if (d->read_only) *file_system_flags |= FILE_READ_ONLY_VOLUME;
  }
  if (file_system_name) *file_system_name = d->file_system;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetDiskFreeSpaceExW(std::wstring_view directory, std::uint64_t* free_bytes_available, std::uint64_t* total_bytes,
                         std::uint64_t* total_free_bytes) {
  // "C:" gets a backslash so ToHostPath maps the drive's root rather than a drive-relative path.
  std::wstring root = wpath::RootName(directory);
  wchar_t letter = RootLetter(root);
  if (!letter) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  auto d = GetDrive(letter);
  std::error_code ec;
  fs::path host =
      d ? ToHostPath(directory.size() == 2 ? std::wstring(directory) + L"\\" : std::wstring(directory)) : fs::path();
  if (!d || host.empty() || !fs::is_directory(host, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::uint64_t f = 0, t = 0;
  if (!SpaceOf(*d, &f, &t)) return false;
  if (free_bytes_available) *free_bytes_available = f;
  if (total_bytes) *total_bytes = t;
  // Free space available to the caller and total free space are the same number.
  if (total_free_bytes) *total_free_bytes = f;
  SetLastError(ERROR_SUCCESS);
  return true;
}

HANDLE OpenDeviceW(std::wstring_view path, DWORD access, DWORD share_mode) {
  (void)share_mode;
  constexpr std::wstring_view kDot = L"\\\\.\\", kQuestion = L"\\\\?\\", kDisk = L"PHYSICALDRIVE";
  std::wstring_view rest;
  // Only the "\\.\" and "\\?\" prefixes are accepted; any other path leaves rest empty.
  if (path.substr(0, 4) == kDot || path.substr(0, 4) == kQuestion) rest = path.substr(4);
  if (rest.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // GENERIC_ALL counts as a write; other rights, FILE_APPEND_DATA among them, do not.
  bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  if (rest.size() == 2 && rest[1] == L':') {
    wchar_t letter = Upper(rest[0]);
    auto d = IsLetter(letter) ? GetDrive(letter) : std::nullopt;
    if (!d) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (write && (!IsElevated() || d->read_only)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // A drive with no device number gets disk 0 here, but a letter handle's queries look the drive
    // up by its letter.
    return new DeviceObject(letter, d->device_number.value_or(0), access);
  }
  if (rest.size() > kDisk.size() && EqualsNoCase(rest.substr(0, kDisk.size()), kDisk)) {
    std::wstring_view num = rest.substr(kDisk.size());
    // At most nine digits, so disk * 10 stays within a DWORD: 999999999 is the largest.
    if (num.size() > 9) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    DWORD disk = 0;
    for (wchar_t c : num) {
      if (c < L'0' || c > L'9') {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
      }
      disk = disk * 10 + static_cast<DWORD>(c - L'0');
    }
    // A disk exists only while some letter A..Y has its number.
    if (DrivesOfDisk(disk).empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (write && !IsElevated()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return new DeviceObject(0, disk, access);
  }
  SetLastError(ERROR_INVALID_NAME);
  return nullptr;
}

// The partition number is the letter's 1-based place among its disk's letters: with D: and E: on
// disk 1, E: gets 2. A whole-disk handle keeps 0.
bool QueryStorageDeviceNumber(HANDLE device, STORAGE_DEVICE_NUMBER* out) {
  const DeviceObject* dev = nullptr;
  auto d = DriveOfHandle(device, &dev);
  if (!d) return false;
  if (!d->device_number) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  STORAGE_DEVICE_NUMBER n;
  n.DeviceType = FILE_DEVICE_DISK;
  n.DeviceNumber = *d->device_number;
  n.PartitionNumber = 0;
  if (dev->letter()) {
    auto drives = DrivesOfDisk(*d->device_number);
    for (std::size_t i = 0; i < drives.size(); ++i)
      if (drives[i].letter == dev->letter()) n.PartitionNumber = static_cast<DWORD>(i + 1);
  }
  if (out) *out = n;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool QueryVolumeDiskExtents(HANDLE volume, std::vector<DISK_EXTENT>* out) {
  const DeviceObject* dev = nullptr;
  auto d = DriveOfHandle(volume, &dev);
  if (!d) return false;
  // Only a volume handle with a device number has an extent.
  if (!dev->letter() || !d->device_number) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  // Volumes of one disk lie one after another in letter order.
  std::uint64_t offset = 1u << 20;
  DISK_EXTENT extent;
  // The first volume starts at 1 MiB and each later one starts where the one before ends: D: of
  // 100 bytes on disk 1 puts E: at 1048676. A volume whose space cannot be read counts as 0 bytes.
  for (const DriveSpec& other : DrivesOfDisk(*d->device_number)) {
    std::uint64_t f = 0, t = 0;
    if (!SpaceOf(other, &f, &t)) t = 0;
    if (other.letter == dev->letter()) {
      extent = {*d->device_number, offset, t};
      break;
    }
    offset += t;
  }
  if (out) *out = {extent};
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool QueryStorageBusType(HANDLE device, DWORD* bus_type) {
  auto d = DriveOfHandle(device, nullptr);
  if (!d) return false;
  // The bus type always answers; only the handle check can fail.
  if (bus_type) *bus_type = d->bus_type;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool QueryTrimEnabled(HANDLE device, bool* trim_enabled) {
  return Answer(device, &DriveSpec::trim_enabled, trim_enabled);
}
bool QueryIncursSeekPenalty(HANDLE device, bool* incurs_seek_penalty) {
  return Answer(device, &DriveSpec::seek_penalty, incurs_seek_penalty);
}
bool QueryNominalRotationRate(HANDLE device, std::uint16_t* rotation_rate) {
  return Answer(device, &DriveSpec::rotation_rate, rotation_rate);
}

}  // namespace os
