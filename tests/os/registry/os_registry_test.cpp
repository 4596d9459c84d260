// The registry stand-in in one process: Windows semantics, access rules,
// the classes merge, persistence per machine root, the stored database file
// (its layout, raw value bytes, failures as error codes) and the export text.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os/base/machine.h"
#include "os/base/security.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "tests/support/test_machine.h"

namespace {

using namespace os;

// Every test starts elevated so that HKLM and classes writes succeed. TearDown clears the override
// so the next test starts from the default.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetElevatedOverride(true); }
  void TearDown() override { SetElevatedOverride(std::nullopt); }

  static std::string Str(std::wstring_view s) { return RegStringBytes(s); }
  // Returns the direct sub-key names in enumeration order. A key that cannot be opened yields an
  // empty list, the same as a key with no sub-keys. The name is built from the returned len rather
  // than by scanning for a NUL, and len is reset to the buffer size on each round.
  static std::vector<std::wstring> SubKeys(HKEY root, std::wstring_view path) {
    std::vector<std::wstring> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    wchar_t buf[300];
    for (DWORD i = 0;; ++i) {
      DWORD len = 300;
      if (RegEnumKeyExW(k, i, buf, &len) != ERROR_SUCCESS) break;
      out.emplace_back(buf, len);
    }
    RegCloseKey(k);
    return out;
  }
};

TEST_F(RegistryTest, CreateSetQueryWithWindowsSizeRules) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars", KEY_READ | KEY_WRITE | KEY_WOW64_64KEY,
                            &k, &disp),
            ERROR_SUCCESS);
  // The key did not exist before, so the disposition must report a new key. KEY_WOW64_64KEY is
  // accepted alongside the access rights.
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  std::string v = Str(L"5.2.0.1");
  ASSERT_EQ(RegSetValueExW(k, L"Version", REG_SZ, reinterpret_cast<const BYTE*>(v.data()), DWORD(v.size())),
            ERROR_SUCCESS);

  // Type and size without data.
  DWORD type = 0, size = 0;
  // A null data pointer asks only for the type and size, and the name is matched without case.
  ASSERT_EQ(RegQueryValueExW(k, L"VERSION", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 16u);  // 7 characters and the NUL, two bytes each
  // Too small a buffer: ERROR_MORE_DATA with the size needed.
  BYTE small[4];
  size = sizeof small;
  // With only 4 bytes of room, nothing is returned except the needed size, 16, written back into
  // size.
  EXPECT_EQ(RegQueryValueExW(k, L"version", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 16u);
  std::string buf(32, 'x');
  size = 32;
  // On success, size is cut to the 16 bytes written. The rest of the 32-byte buffer stays 'x', so
  // the substring holds exactly the stored bytes.
  ASSERT_EQ(RegQueryValueExW(k, L"Version", &type, reinterpret_cast<BYTE*>(buf.data()), &size), ERROR_SUCCESS);
  EXPECT_EQ(buf.substr(0, size), v);
  // Missing value, missing key, default value.
  EXPECT_EQ(RegQueryValueExW(k, L"Nope", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  HKEY none = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Nope", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  std::string d = Str(L"default");
  // The empty name sets the key's default value, which is then read back through a differently
  // cased path.
  ASSERT_EQ(RegSetValueExW(k, L"", REG_SZ, reinterpret_cast<const BYTE*>(d.data()), DWORD(d.size())), ERROR_SUCCESS);
  auto got = RegGetValue(HKEY_CURRENT_USER, L"software\\MIRELTA\\kelvars", L"");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, d);
  // Odd sizes and strings without NUL are stored as given.
  const BYTE odd[3] = {'a', 0, 'b'};
  ASSERT_EQ(RegSetValueExW(k, L"Odd", REG_SZ, odd, 3), ERROR_SUCCESS);
  got = RegGetValue(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars", L"odd");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, std::string("a\0b", 3));
  // Overwriting changes type and data; the name keeps its first case.
  std::uint64_t q = 0x1122334455667788ull;
  ASSERT_EQ(RegSetValueExW(k, L"ODD", REG_QWORD, reinterpret_cast<const BYTE*>(&q), 8), ERROR_SUCCESS);
  wchar_t name[64];
  DWORD name_len = 64;
  DWORD vtype = 0, vsize = 0;
  // Values enumerate in the order they were first set, not by name: Version is 0, the default
  // value is 1 and Odd is 2. Overwriting did not move Odd to the end.
  ASSERT_EQ(RegEnumValueW(k, 2, name, &name_len, &vtype, nullptr, &vsize), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name, name_len), L"Odd");
  EXPECT_EQ(vtype, REG_QWORD);
  EXPECT_EQ(vsize, 8u);
  name_len = 64;
  // Index 3 is past the end, so the key holds exactly three values.
  EXPECT_EQ(RegEnumValueW(k, 3, name, &name_len, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // Delete a value.
  EXPECT_EQ(RegDeleteValueW(k, L"odd"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(k, L"odd"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // After the first close the handle is no longer valid, so a second close is rejected.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, HandleRightsAndBadPaths) {
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\A", L"x", REG_SZ, Str(L"1")), ERROR_SUCCESS);
  HKEY ro = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\A", 0, KEY_READ, &ro), ERROR_SUCCESS);
  std::string v = Str(L"2");
  // A KEY_READ handle refuses both setting and deleting values, and a KEY_SET_VALUE handle below
  // refuses reading.
  EXPECT_EQ(RegSetValueExW(ro, L"x", REG_SZ, reinterpret_cast<const BYTE*>(v.data()), DWORD(v.size())),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(ro, L"x"), ERROR_ACCESS_DENIED);
  RegCloseKey(ro);
  HKEY wo = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\A", 0, KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(wo, L"x", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(wo);

  HKEY k = nullptr;
  // A leading backslash, or the empty segment between two backslashes, is a bad path. A single
  // trailing backslash is accepted.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"\\Software", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\\\A", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\A\\", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // HKEY_USERS is not accepted as a root here and fails like a null root.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, L"x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(nullptr, L"x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeysDeleteLikeWindows) {
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\T\\b\\deep", L"v", REG_SZ, Str(L"1")), ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\T\\A", L"v", REG_SZ, Str(L"1")), ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\T2", L"v", REG_SZ, Str(L"1")), ERROR_SUCCESS);
  // Sub-keys enumerate in name order, without case.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Software\\T"), (std::vector<std::wstring>{L"A", L"b"}));

  HKEY held = nullptr;
  // This handle is opened before the key is deleted, to see what it reports afterwards.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\T\\b\\deep", 0, KEY_READ, &held), ERROR_SUCCESS);
  // A key with sub-keys is not deleted by RegDeleteKey.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\T\\B"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\T\\missing"), ERROR_FILE_NOT_FOUND);
  // The path is matched without case, and a key with no sub-keys deletes.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\T\\B\\DEEP"), ERROR_SUCCESS);
  // The handle of a deleted key reports it, also once the key is made again.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(held, L"v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\T\\b\\deep", L"v", REG_SZ, Str(L"1")), ERROR_SUCCESS);
  // The re-created key is a new key, so the old handle still reports the deleted one rather than
  // following the path.
  EXPECT_EQ(RegQueryValueExW(held, L"v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(held);

  // The tree goes as a whole; the neighbour whose name shares the prefix stays.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\t"), ERROR_SUCCESS);
  // SubKeys returns empty here because T itself is gone and cannot be opened.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Software\\T"), std::vector<std::wstring>{});
  EXPECT_FALSE(RegGetValue(HKEY_CURRENT_USER, L"Software\\T\\A", L"v"));
  // Only the tree below "Software\\t" is removed, not every name that starts with those
  // characters.
  EXPECT_TRUE(RegGetValue(HKEY_CURRENT_USER, L"Software\\T2", L"v"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\T"), ERROR_FILE_NOT_FOUND);
  // Empty sub-key: the contents go, the key stays.
  HKEY t2 = nullptr;
  // The child gives T2 a sub-key, so the empty-path tree delete below has sub-keys as well as a
  // value to remove.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\T2\\child", KEY_ALL_ACCESS, &t2, nullptr), ERROR_SUCCESS);
  RegCloseKey(t2);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\T2", 0, KEY_ALL_ACCESS, &t2), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(t2, L""), ERROR_SUCCESS);
  RegCloseKey(t2);
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Software\\T2"), std::vector<std::wstring>{});
  EXPECT_FALSE(RegGetValue(HKEY_CURRENT_USER, L"Software\\T2", L"v"));
  HKEY still = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\T2", 0, KEY_READ, &still), ERROR_SUCCESS);
  RegCloseKey(still);
  // Hive roots cannot be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, MachineHiveNeedsElevationToChange) {
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", L"ChannelId", REG_SZ, Str(L"1")),
            ERROR_SUCCESS);
  // The value was written while elevated, and from here on this process counts as unelevated.
  SetElevatedOverride(false);
  HKEY k = nullptr;
  // Reading works.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", 0, KEY_READ | KEY_WOW64_64KEY, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_TRUE(RegGetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", L"ChannelId"));
  // Every kind of change is refused.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", 0, KEY_WRITE, &k), ERROR_ACCESS_DENIED);
  // Creating a new key is refused even when only KEY_READ is asked for, because the creation
  // itself is a change.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", KEY_READ, &k, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", KEY_WRITE, &k, nullptr),
            ERROR_ACCESS_DENIED);
  std::string v = Str(L"x");
  // Setting a value directly on the hive root handle is refused too.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, L"x", REG_SZ, reinterpret_cast<const BYTE*>(v.data()), DWORD(v.size())),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta"), ERROR_ACCESS_DENIED);
  // An existing key may still be opened for reading through create.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", KEY_READ, &k, nullptr), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_TRUE(RegGetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mirelta\\Kelvars", L"ChannelId"));
  // The user's hive stays writable.
  EXPECT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars", L"x", REG_SZ, v), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClassesRootMergesUserOverMachine) {
  // Made while elevated: lands in the machine's classes.
  ASSERT_EQ(RegPutValue(HKEY_CLASSES_ROOT, L"Kelvars\\shell\\open\\command", L"", REG_SZ, Str(L"machine")),
            ERROR_SUCCESS);
  // Written through HKEY_CLASSES_ROOT while elevated, the key appears under the machine's
  // Software\Classes and not the user's.
  EXPECT_TRUE(RegGetValue(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kelvars\\shell\\open\\command", L""));
  EXPECT_FALSE(RegGetValue(HKEY_CURRENT_USER, L"Software\\Classes\\Kelvars", L""));
  // Unelevated: a new key lands in the user's classes.
  SetElevatedOverride(false);
  ASSERT_EQ(RegPutValue(HKEY_CLASSES_ROOT, L".apk", L"", REG_SZ, Str(L"Kelvars.apk")), ERROR_SUCCESS);
  EXPECT_TRUE(RegGetValue(HKEY_CURRENT_USER, L"Software\\Classes\\.apk", L""));
  // This key exists only in the machine's classes, so an unelevated change to it is refused rather
  // than redirected to the user's hive.
  EXPECT_EQ(RegPutValue(HKEY_CLASSES_ROOT, L"Kelvars", L"x", REG_SZ, Str(L"x")), ERROR_ACCESS_DENIED);
  // A key of the user's classes wins over the machine's.
  ASSERT_EQ(
      RegPutValue(HKEY_CURRENT_USER, L"Software\\Classes\\Kelvars\\shell\\open\\command", L"", REG_SZ, Str(L"user")),
      ERROR_SUCCESS);
  // With the same path in both hives, the read through the classes root returns the user's data;
  // the path here is also lower-cased.
  auto v = RegGetValue(HKEY_CLASSES_ROOT, L"kelvars\\shell\\open\\command", L"");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, Str(L"user"));
  // Keys opened below a classes handle follow the rule again.
  HKEY k = nullptr;
  // A handle opened under the classes root keeps the merge, so relative reads through it still
  // prefer the user's key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Kelvars", 0, KEY_READ, &k), ERROR_SUCCESS);
  v = RegGetValue(k, L"shell\\open\\command", L"");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, Str(L"user"));
  RegCloseKey(k);
  // The root lists the names of both hives once.
  EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, L""), (std::vector<std::wstring>{L".apk", L"Kelvars"}));
}

TEST_F(RegistryTest, EachMachineRootHasItsOwnRegistryThatPersists) {
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\P", L"v", REG_SZ, Str(L"first")), ERROR_SUCCESS);
  // Resolved before the root changes, so db names this test's own registry file.
  auto db = os::MachinePath("registry.db");
  {
    testing_support::TempMachineRoot other;
    // The other root starts with an empty registry, and its write stays there.
    EXPECT_FALSE(RegGetValue(HKEY_CURRENT_USER, L"Software\\P", L"v"));
    ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\P", L"v", REG_SZ, Str(L"second")), ERROR_SUCCESS);
  }
  auto v = RegGetValue(HKEY_CURRENT_USER, L"Software\\P", L"v");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, Str(L"first"));
  // The database is a machine object: owner and group only.
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  // The mask strips the file-type bits; 0660 gives read and write to owner and group and nothing
  // to others.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(RegistryTest, ExportWritesSectionsAndTypedValues) {
  const std::wstring key = L"SOFTWARE\\Mirelta\\Kelvars";
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, key, L"", REG_SZ, Str(L"a \"q\" \\ b")), ERROR_SUCCESS);
  std::uint32_t dw = 0x10;
  std::uint64_t qw = 2000;
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, key, L"D", REG_DWORD, std::string(reinterpret_cast<char*>(&dw), 4)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, key, L"ChannelId", REG_QWORD, std::string(reinterpret_cast<char*>(&qw), 8)),
            ERROR_SUCCESS);
  // Three bytes cannot form a UTF-16 string, so this REG_SZ is exported as raw hex(1) bytes
  // 61,00,62 instead of quoted text.
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, key, L"Odd", REG_SZ, std::string("a\0b", 3)), ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_LOCAL_MACHINE, key + L"\\Env", L"svid", REG_SZ, Str(L"x")), ERROR_SUCCESS);
  std::wstring text;
  ASSERT_EQ(RegExportKey(HKEY_LOCAL_MACHINE, key, &text), ERROR_SUCCESS);
  // The DWORD 0x10 is written as eight hex digits. The QWORD 2000 (0x7d0) is written as hex(b)
  // bytes, low byte first. Each section ends with a blank line, and the sub-key's section follows
  // its parent's.
  EXPECT_EQ(text,
            L"Windows Registry Editor Version 5.00\r\n\r\n"
            L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Mirelta\\Kelvars]\r\n"
            L"@=\"a \\\"q\\\" \\\\ b\"\r\n"
            L"\"D\"=dword:00000010\r\n"
            L"\"ChannelId\"=hex(b):d0,07,00,00,00,00,00,00\r\n"
            L"\"Odd\"=hex(1):61,00,62\r\n\r\n"
            L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Mirelta\\Kelvars\\Env]\r\n"
            L"\"svid\"=\"x\"\r\n\r\n");
  EXPECT_EQ(RegExportKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\None", &text), ERROR_FILE_NOT_FOUND);
}

// The registry's database file, opened beside the registry's own connection.
SQLite::Database OpenStore() {
  // Opens the same file read-write, creating it if needed. The 5000 ms busy timeout makes it wait
  // for locks held by the registry's own connection instead of failing at once.
  return SQLite::Database(MachinePath("registry.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
}

// A file in the stored layout is read back as registry content.
TEST_F(RegistryTest, AFileInTheStoredLayoutIsReadAsRegistryContent) {
  {
    // No registry call comes before this block in the test, so the tables made here are the ones
    // the later reads find.
    SQLite::Database db = OpenStore();
    // lname and lpath hold lower-cased names for lookup, while path and name keep the spelling
    // shown to callers. parent links each key to the one above it, and a value's primary key
    // allows only one value per lower-cased name in each key.
    db.exec(
        "CREATE TABLE reg_hives(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY, hive INTEGER NOT NULL,"
        " parent INTEGER NOT NULL, lname TEXT NOT NULL, lpath TEXT NOT NULL, path TEXT NOT NULL,"
        " name TEXT NOT NULL, UNIQUE(hive, lpath));"
        "CREATE INDEX reg_keys_parent ON reg_keys(parent, lname);"
        "CREATE TABLE reg_values(key INTEGER NOT NULL, lname TEXT NOT NULL,"
        " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, lname));");
    SQLite::Statement hive(db, "INSERT INTO reg_hives(id, name) VALUES(7, ?1)");
    hive.bind(1, "HKEY_USERS\\" + WideToUtf8(ToLowerW(UserName())));
    hive.exec();
    // Key 20 is the hive root, with parent 0 and empty names; 21 and 22 form Software\Mirelta
    // below it.
    db.exec(
        "INSERT INTO reg_keys(id, hive, parent, lname, lpath, path, name) VALUES"
        " (20, 7, 0, '', '', '', ''),"
        " (21, 7, 20, 'software', 'software', 'Software', 'Software'),"
        " (22, 7, 21, 'mirelta', 'software\\mirelta', 'Software\\Mirelta', 'Mirelta');");
    SQLite::Statement value(db, "INSERT INTO reg_values(key, lname, name, type, data) VALUES(22, ?1, ?2, ?3, ?4)");
    const std::string text = RegStringBytes(L"stored");
    value.bind(1, "path");
    value.bind(2, "Path");
    value.bind(3, static_cast<int>(REG_SZ));
    value.bind(4, text.data(), static_cast<int>(text.size()));
    value.exec();
    // reset allows the prepared statement to be bound and run again for the second value.
    value.reset();
    value.bind(1, "count");
    value.bind(2, "Count");
    value.bind(3, static_cast<int>(REG_DWORD));
    // Four little-endian bytes for the DWORD 5.
    value.bind(4, "\x05\x00\x00\x00", 4);
    value.exec();
  }
  // The key path and value name are given in mixed case and must be found through the lower-cased
  // columns.
  auto v = RegGetValue(HKEY_CURRENT_USER, L"SOFTWARE\\mirelta", L"PATH");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, REG_SZ);
  EXPECT_EQ(v->data, RegStringBytes(L"stored"));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Mirelta", 0, KEY_READ, &key), ERROR_SUCCESS);
  wchar_t name[32];
  DWORD name_len = 32, type = 0, size = 0;
  // Index 1 is Count, the second row inserted, although "count" sorts before "path". Values
  // enumerate in insertion order.
  ASSERT_EQ(RegEnumValueW(key, 1, name, &name_len, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Count");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
  name_len = 32;
  // The hive root enumerates the stored key with its stored spelling.
  ASSERT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &name_len), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Software");
  // The classes key the registry adds to a hive goes into the same file.
  HKEY classes = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &classes), ERROR_SUCCESS);
  RegCloseKey(classes);
}

TEST_F(RegistryTest, ValuesAreStoredAsTheRawBytesGivenEvenWhenEmpty) {
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\S", L"Empty", REG_BINARY, ""), ERROR_SUCCESS);
  ASSERT_EQ(RegPutValue(HKEY_CURRENT_USER, L"Software\\S", L"Bytes", REG_BINARY, std::string("a\0b", 3)),
            ERROR_SUCCESS);
  SQLite::Database db = OpenStore();
  // typeof shows the empty data is kept as a zero-length blob, not NULL or text. The name keeps
  // its case while lname is lower-cased.
  SQLite::Statement q(db, "SELECT typeof(data), length(data), name, type FROM reg_values WHERE lname=?1");
  q.bind(1, "empty");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "blob");
  EXPECT_EQ(q.getColumn(1).getInt(), 0);
  EXPECT_EQ(q.getColumn(2).getString(), "Empty");
  EXPECT_EQ(q.getColumn(3).getInt(), static_cast<int>(REG_BINARY));
  q.reset();
  q.bind(1, "bytes");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(1).getInt(), 3);
  auto v = RegGetValue(HKEY_CURRENT_USER, L"Software\\S", L"Empty");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, "");
}

TEST_F(RegistryTest, AFailureOfTheDatabaseIsAnErrorCodeOfTheCall) {
  HKEY key = nullptr;
  // The key is created while the tables are intact, so this handle stays valid after the drop.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Broken", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
  {
    SQLite::Database db = OpenStore();
    // The value table is removed behind the registry's back through a second connection.
    db.exec("DROP TABLE reg_values");
  }
  DWORD type = 0, size = 0;
  // Reading values now reports ERROR_CANTREAD, while setting or deleting a value reports
  // ERROR_CANTWRITE.
  EXPECT_EQ(RegQueryValueExW(key, L"v", &type, nullptr, &size), ERROR_CANTREAD);
  const std::string bytes = RegStringBytes(L"x");
  EXPECT_EQ(
      RegSetValueExW(key, L"v", REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
      ERROR_CANTWRITE);
  EXPECT_EQ(RegDeleteValueW(key, L"v"), ERROR_CANTWRITE);
  // What does not touch the lost table goes on working.
  HKEY sub = nullptr;
  // Creating a sub-key touches only the key table, so it still succeeds.
  EXPECT_EQ(RegCreateKeyExW(key, L"Sub", KEY_READ, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(key);
}

}  // namespace
