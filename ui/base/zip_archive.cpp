// Opening an archive, walking its central directory, finding items and
// filling their entries.
#include <algorithm>
#include <ctime>

#include "os/base/text.h"
#include "ui/base/zip_reader.h"

namespace DuiLib {
namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint64_t kEndSearchLimit = 0xFFFF;
constexpr std::size_t kEndSearchWindow = 1024;

// Little-endian header fields. A field that lies past the end of the data
// reads as 0 and marks the reader failed, so signature and consistency
// checks reject it.
class FieldReader {
 public:
  explicit FieldReader(ZipSource& source) : source_(source) {}
  std::uint16_t U16() { return static_cast<std::uint16_t>(Bytes(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Bytes(4)); }
  // True only while every field so far was read in full and the source reports no read error.
  bool ok() const { return ok_ && !source_.ReadFailed(); }

 private:
  // Assembles count bytes (2 or 4, the room of the array) least significant first: bytes 0x34,
  // 0x12 give 0x1234. A short read clears ok_ for good, but later fields are still read and come
  // back as 0.
  std::uint64_t Bytes(std::size_t count) {
    std::uint8_t bytes[4] = {};
    if (source_.Read(bytes, count) != count) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
  }

  ZipSource& source_;
  bool ok_ = true;
};

// Unchecked in-memory forms used on the extra field; callers make sure the bytes exist.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The end record's position: its signature searched backwards within the
// last 65,535 bytes, in windows of 1,028 bytes that overlap by 4.
std::optional<std::uint64_t> FindEndRecord(ZipSource& source) {
  const std::uint64_t size = source.Length();
  const std::uint64_t max_back = std::min(size, kEndSearchLimit);
  std::uint8_t window[kEndSearchWindow + 4];
  // back counts bytes from the end. The first window is back = 1,028 long and ends at the file's
  // last byte. Each later step grows back by 1,024, so windows overlap by 4 and a signature split
  // between two windows is still seen. When the limit is 4 bytes or less, nothing is searched.
  std::uint64_t back = 4;
  while (back < max_back) {
    // The last window is clamped to the limit or the file's start, so it can overlap its neighbour
    // by more than 4 bytes. Example: a 3,000-byte file gives windows starting at 1,972, 948 and 0.
    back = back + kEndSearchWindow > max_back ? max_back : back + kEndSearchWindow;
    const std::uint64_t position = size - back;
    // size - position equals back, so a window reads fewer than 1,028 bytes only when the file or
    // the limit is shorter than that.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof window, size - position));
    if (!source.Seek(position) || source.Read(window, count) != count) return std::nullopt;
    // Starts at count - 4, so all four bytes lie inside the window; scanning downwards makes the
    // match nearest the end win.
    for (std::size_t i = count - 3; i-- > 0;) {
      if (window[i] == 0x50 && window[i + 1] == 0x4B && window[i + 2] == 0x05 && window[i + 3] == 0x06) {
        return position + i;
      }
    }
  }
  return std::nullopt;
}

constexpr std::uint64_t kUnixEpochAsFileTime = 11644473600ull;  // seconds from 1601 to 1970

std::uint64_t UnixToFileTime(std::int64_t seconds) {
  // Example: 0 seconds gives 11644473600 * 10^7 = 116444736000000000.
  return static_cast<std::uint64_t>(seconds + static_cast<std::int64_t>(kUnixEpochAsFileTime)) * 10000000ull;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day is the last day of its year; era is a 400-year cycle
  // of 146,097 days. Example, 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135,080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The local clock's current offset from UTC, as the platform applies it to
// every local file time whatever the date.
std::int64_t LocalOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the conversion fails, local time is treated as UTC.
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_gmtoff;
}

// A DOS date and time taken as local time, as a UTC FILETIME; 0 when they
// are not a date.
std::uint64_t DosToFileTime(std::uint16_t date, std::uint16_t time) {
  // The date packs year - 1980 in bits 9-15, the month in bits 5-8 and the day in bits 0-4. The
  // time packs the hour in bits 11-15, the minute in bits 5-10 and half the seconds in bits 0-4.
  const unsigned year = 1980 + (date >> 9);
  const unsigned month = (date >> 5) & 0x0F;
  const unsigned day = date & 0x1F;
  const unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 0x3F;
  const unsigned second = 2 * (time & 0x1F);
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // An all-zero date has month 0 and day 0, so it yields 0. A seconds field of 30 or 31 gives 60
  // or 62 and is rejected as well.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return 0;
  // Checks the month's length, allowing 29 days for February only in a leap year.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  const std::int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // The offset is subtracted: at UTC+2, a local 12:00 becomes 10:00 UTC.
  return UnixToFileTime(local - LocalOffsetSeconds());
}

// Drops drive prefixes, leading separators and everything up to a step
// back ("\..\", "\../", "/../", "/..\"), again and again.
std::wstring CleanName(std::wstring name) {
  static constexpr const wchar_t* kSteps[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
  for (;;) {
    // Any ':' in the second position drops the first two characters, so "a:b" becomes "b".
    if (name.size() >= 2 && name[1] == L':') {
      name.erase(0, 2);
      continue;
    }
    if (!name.empty() && (name[0] == L'\\' || name[0] == L'/')) {
      name.erase(0, 1);
      continue;
    }
    // Each rule shortens the name, so the loop ends. Example, "x:\y\..\z": the drive goes, then
    // the leading separator, which leaves "y\..\z"; the cut after "\..\" then leaves "z".
    bool cut = false;
    for (const wchar_t* step : kSteps) {
      const auto at = name.find(step);
      if (at != std::wstring::npos) {
        // Erases through the step's four characters, so everything before the step goes too.
        name.erase(0, at + 4);
        cut = true;
        break;
      }
    }
    if (!cut) return name;
  }
}

std::uint32_t AttributesOf(const ZipCentralRecord& record) {
  // The host is the high byte of version_made_by. For hosts 0, 7, 11 and 14, the low byte's bits
  // have the same values as the kFileAttribute* constants and are copied. Any other host has bits
  // of the high half read instead, with archive always set and hidden and system never set.
  const unsigned host = record.version_made_by >> 8;
  const std::uint32_t external = record.external_attributes;
  bool readonly, hidden, system, directory, archive;
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    readonly = external & 0x01;
    hidden = external & 0x02;
    system = external & 0x04;
    directory = external & 0x10;
    archive = external & 0x20;
  } else {
    directory = external & 0x40000000;
    readonly = !(external & 0x00800000);
    archive = true;
    hidden = false;
    system = false;
  }
  return (directory ? kFileAttributeDirectory : 0) | (archive ? kFileAttributeArchive : 0) |
         (hidden ? kFileAttributeHidden : 0) | (readonly ? kFileAttributeReadonly : 0) |
         (system ? kFileAttributeSystem : 0);
}

// The times of the local extra field's extended timestamp block ("UT"), if
// any, over the DOS time already in the entry.
void ApplyExtendedTimes(const std::vector<std::uint8_t>& extra, ZipEntry& entry) {
  std::size_t at = 0;
  // Each block is a 2-byte id and a 2-byte size followed by its payload. The loop needs more than
  // 4 bytes left, so a zero-size block at the very end is not seen.
  while (at < extra.size() && extra.size() - at > 4) {
    const std::uint16_t id = Le16(&extra[at]);
    const std::size_t size = Le16(&extra[at + 2]);
    if (id == 0x5455) {
      // The payload is clipped to the field's end; only the first block with this id is used.
      const std::size_t end = std::min(extra.size(), at + 4 + size);
      std::size_t p = at + 4;
      if (p >= end) return;
      // Flag bits 0, 1 and 2 select the modification, access and creation times in that order,
      // each given as 4 bytes of signed Unix seconds. Example: flags 0x05 with 8 payload bytes
      // replace the modification and creation times. A short payload stops after the times that
      // fit, and the other times are kept.
      const std::uint8_t flags = extra[p++];
      std::uint64_t* times[] = {&entry.modification_time, &entry.access_time, &entry.creation_time};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (p + 4 > end) return;
        *times[bit] = UnixToFileTime(static_cast<std::int32_t>(Le32(&extra[p])));
        p += 4;
      }
      return;
    }
    at += 4 + size;
  }
}

// Compares the UTF-8 bytes one by one. With ignore_case only a-z are raised to A-Z, so bytes of
// multi-byte characters, which never fall in that range, must match exactly.
bool SameName(const std::string& stored, const std::string& wanted, bool ignore_case) {
  if (stored.size() != wanted.size()) return false;
  auto fold = [ignore_case](char c) { return ignore_case && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (fold(stored[i]) != fold(wanted[i])) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::Open(std::unique_ptr<ZipSource> source, const char* password) {
  if (!source) return nullptr;
  const auto end = FindEndRecord(*source);
  if (!end || !source->Seek(*end)) return nullptr;
  FieldReader field(*source);
  field.U32();  // signature, found by the search
  // Nonzero disk numbers, or a count on this disk that differs from the total, make Open return
  // null.
  const std::uint16_t disk = field.U16();
  const std::uint16_t central_disk = field.U16();
  const std::uint16_t entries_here = field.U16();
  const std::uint16_t entries = field.U16();
  const std::uint32_t central_size = field.U32();
  const std::uint32_t central_offset = field.U32();
  field.U16();  // comment length
  if (!field.ok() || disk != 0 || central_disk != 0 || entries_here != entries) return nullptr;
  // The gap between where the directory ends by its own numbers and where the end record was found
  // counts as bytes in front of the archive. Example: end record at 1,000 and a 300-byte directory
  // at offset 600 give 100, which SeekArchive adds to every stored offset.
  const std::int64_t before = static_cast<std::int64_t>(*end) - (std::int64_t{central_offset} + central_size);
  if (before < 0) return nullptr;

  std::unique_ptr<ZipReader> reader(new ZipReader());
  reader->source_ = std::move(source);
  reader->entry_count_ = entries;
  reader->central_size_ = central_size;
  reader->central_offset_ = central_offset;
  reader->bytes_before_ = before;
  // The password is copied, so the caller's string need not outlive the reader.
  if (password) reader->password_ = password;
  // Its result is ignored: an archive with no entries, or with an unreadable first record, still
  // opens, just without a valid position.
  reader->GoToFirst();
  return reader;
}

bool ZipReader::SeekArchive(std::uint64_t offset) {
  return source_->Seek(offset + static_cast<std::uint64_t>(bytes_before_));
}

bool ZipReader::ReadCentralRecord(std::string* name) {
  if (!SeekArchive(current_.offset)) return false;
  FieldReader field(*source_);
  ZipCentralRecord& r = current_.record;
  const std::uint32_t signature = field.U32();
  r.version_made_by = field.U16();
  r.version_needed = field.U16();
  r.flags = field.U16();
  r.method = field.U16();
  r.dos_date_time = field.U32();
  r.crc = field.U32();
  r.compressed_size = field.U32();
  r.uncompressed_size = field.U32();
  r.name_length = field.U16();
  r.extra_length = field.U16();
  r.comment_length = field.U16();
  r.disk_start = field.U16();
  r.internal_attributes = field.U16();
  r.external_attributes = field.U32();
  r.local_header_offset = field.U32();
  // Checked only after all fields are read, since FieldReader merely records a failure.
  if (!field.ok() || signature != kCentralSignature) return false;
  // Only the name is read here; GoToNext's offset arithmetic skips the extra field and the
  // comment.
  name->resize(r.name_length);
  return source_->Read(name->data(), name->size()) == name->size() && !source_->ReadFailed();
}

bool ZipReader::GoToFirst() {
  current_.number = 0;
  current_.offset = central_offset_;
  // With no entries, nothing is read.
  current_.valid = entry_count_ > 0 && ReadCentralRecord(&current_name_);
  return current_.valid;
}

bool ZipReader::GoToNext() {
  // Stops at the last of entry_count_ records.
  if (!current_.valid || current_.number + 1 >= entry_count_) return false;
  const ZipCentralRecord& r = current_.record;
  // Example: a record with a 10-byte name and no extra field or comment is 56 bytes long.
  current_.offset += kCentralRecordSize + r.name_length + r.extra_length + r.comment_length;
  ++current_.number;
  current_.valid = ReadCentralRecord(&current_name_);
  return current_.valid;
}

bool ZipReader::GoTo(int index) {
  const auto wanted = static_cast<std::uint32_t>(index);
  // The walk only moves forward. A smaller index, or an invalid position, restarts from the first
  // record, so reaching index n costs up to n record reads.
  if (!current_.valid || wanted < current_.number) GoToFirst();
  while (current_.valid && current_.number < wanted) {
    if (!GoToNext()) break;
  }
  return current_.valid && current_.number == wanted;
}

std::optional<ZipLocalLayout> ZipReader::CheckLocalHeader() {
  const ZipCentralRecord& r = current_.record;
  if (!SeekArchive(r.local_header_offset)) return std::nullopt;
  FieldReader field(*source_);
  const std::uint32_t signature = field.U32();
  field.U16();  // version
  const std::uint16_t flags = field.U16();
  const std::uint16_t method = field.U16();
  field.U32();  // DOS time and date
  const std::uint32_t crc = field.U32();
  const std::uint32_t compressed = field.U32();
  const std::uint32_t uncompressed = field.U32();
  const std::uint16_t name_length = field.U16();
  const std::uint16_t extra_length = field.U16();
  if (!field.ok() || signature != kLocalSignature) return std::nullopt;
  // Only stored (0) and deflated (8) items pass, and the method must agree with the central
  // record.
  if (method != r.method || (method != 0 && method != 8)) return std::nullopt;
  // With flag bit 8 set, the local CRC and sizes are not compared; otherwise all three must equal
  // the central ones.
  if (!(flags & 8) && (crc != r.crc || compressed != r.compressed_size || uncompressed != r.uncompressed_size)) {
    return std::nullopt;
  }
  if (name_length != r.name_length) return std::nullopt;
  ZipLocalLayout layout;
  // The local extra length, not the central one, places the data. Example: a header at 100 with a
  // 10-byte name and a 28-byte extra field puts the extra field at 140 and the data at 168.
  layout.extra_offset = std::uint64_t{r.local_header_offset} + kLocalHeaderSize + name_length;
  layout.extra_length = extra_length;
  layout.data_offset = layout.extra_offset + extra_length;
  return layout;
}

std::uint32_t ZipReader::FillEntry(int index, ZipEntry* entry) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= entry_count_) return kZipBadArgument;
  // Any open item is closed first, even on a cache hit, so a read in progress starts over.
  CloseItem();
  // Only one entry is cached; asking for the same index again skips the archive reads.
  if (index == cached_index_) {
    *entry = cached_entry_;
    return kZipOk;
  }
  if (!GoTo(index)) return kZipBadLocalHeader;
  const auto layout = CheckLocalHeader();
  if (!layout) return kZipBadLocalHeader;
  std::vector<std::uint8_t> extra(layout->extra_length);
  if (!SeekArchive(layout->extra_offset) || source_->Read(extra.data(), extra.size()) != extra.size()) {
    return kZipBadExtraField;
  }

  const ZipCentralRecord& r = current_.record;
  ZipEntry filled;
  filled.index = index;
  // 259 wide characters, so the last element of the zeroed array stays as the terminator. The name
  // is cut to 259 bytes before conversion and to 259 units after it.
  constexpr std::size_t kNameRoom = std::size(ZipEntry{}.name) - 1;
  std::wstring name = os::Utf8ToWide(std::string_view(current_name_).substr(0, kNameRoom));
  if (name.size() > kNameRoom) name.resize(kNameRoom);
  name = CleanName(std::move(name));
  std::copy(name.begin(), name.end(), filled.name);
  filled.attributes = AttributesOf(r);
  const std::uint64_t dos_time =
      DosToFileTime(static_cast<std::uint16_t>(r.dos_date_time >> 16), static_cast<std::uint16_t>(r.dos_date_time));
  // All three times start as the DOS time; an extended timestamp block then replaces the ones it
  // carries.
  filled.access_time = filled.creation_time = filled.modification_time = dos_time;
  ApplyExtendedTimes(extra, filled);
  filled.compressed_size = r.compressed_size;
  filled.uncompressed_size = r.uncompressed_size;

  cached_entry_ = filled;
  cached_index_ = index;
  *entry = filled;
  return kZipOk;
}

std::uint32_t ZipReader::FindItem(const wchar_t* name, bool ignore_case, int* index, ZipEntry* entry) {
  const std::string wanted = os::WideToUtf8(name);
  // A longer name skips the scan and is reported as not found.
  if (wanted.size() <= 255) {
    // Saved so that a miss leaves the directory walk where it was.
    const Position saved = current_;
    const std::string saved_name = current_name_;
    // A linear scan in directory order; the first matching record wins.
    for (bool more = GoToFirst(); more; more = GoToNext()) {
      if (SameName(current_name_, wanted, ignore_case)) {
        CloseItem();
        *index = static_cast<int>(current_.number);
        return FillEntry(*index, entry);
      }
    }
    current_ = saved;
    current_name_ = saved_name;
  }
  *index = -1;
  *entry = ZipEntry{};
  return kZipNotFound;
}

}  // namespace DuiLib
