/*
 * Parses XML in place. The loaded text is copied into a buffer that CMarkup owns. Parsing writes
 * NULs and spaces into it, so element names and attribute names and values become C strings inside
 * that buffer. An Element table records text offsets and child, next and parent links by index.
 * Index 0 is a document-level placeholder, so 0 can mean "none" in every link, and the root is
 * index 1. CMarkupNode is a cursor holding an owner and an index. It finds attributes lazily by
 * scanning between an element's name and its data offset. Every load calls Release and then Parse,
 * and a failed parse releases again.
 */
#include "ui/base/markup.h"

#include <cwchar>
#include <string>

#include "os/base/text.h"
#include "os/file/file_contents.h"
#include "ui/base/skin_source.h"
#include "ui/base/ui_string.h"
#include "ui/base/unzip.h"

namespace DuiLib {
namespace {

// Every control character from 1 to 32 counts as whitespace, but NUL does not, so skipping always
// stops at the terminator.
bool IsSpace(wchar_t c) { return c >= 0x01 && c <= 0x20; }

template <class Char>
void SkipWhitespace(Char*& p) {
  while (IsSpace(*p)) ++p;
}

bool IsNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L':';
}

void SkipName(wchar_t*& p) {
  while (IsNameChar(*p)) ++p;
}

// Decodes the five predefined entity references from p up to the
// terminator (or the end of the text) in place and returns the end of the
// decoded text; the characters it freed become spaces. p ends at the
// terminator.
wchar_t* DecodeData(wchar_t*& p, wchar_t terminator) {
  // Decoding writes through out, which never passes p, because each reference is longer than the
  // character it stands for. For example, "a&lt;b" becomes "a<b" followed by three spaces.
  static constexpr struct {
    std::wstring_view reference;
    wchar_t character;
  } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
  wchar_t* out = p;
  while (*p && *p != terminator) {
    if (*p == L'&') {
      bool decoded = false;
      for (const auto& entity : kEntities) {
        // wcsncmp stops at a NUL, so a reference cut off by the end of the text, such as "&am",
        // does not match and is copied as written.
        if (std::wcsncmp(p, entity.reference.data(), entity.reference.size()) == 0) {
          *out++ = entity.character;
          p += entity.reference.size();
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    *out++ = *p++;
  }
  // The freed characters become spaces, not garbage, so IndexAttributes can step past a value's
  // NUL and skip them as whitespace.
  for (wchar_t* q = out; q < p; ++q) *q = L' ';
  return out;
}

}  // namespace

CMarkup::CMarkup(const wchar_t* xml) {
  if (xml) Load(xml);
}

CMarkup::~CMarkup() = default;

void CMarkup::Release() {
  text_.reset();
  elements_.clear();
  elements_.shrink_to_fit();
}

bool CMarkup::Load(const wchar_t* xml) {
  Release();
  // A null or empty text still parses: the document level ends at the NUL with success, and
  // GetRoot is then invalid.
  const std::size_t length = xml ? std::wcslen(xml) : 0;
  text_ = std::make_unique<wchar_t[]>(length + 1);
  if (length) std::wmemcpy(text_.get(), xml, length);
  text_[length] = L'\0';
  if (Parse()) return true;
  Release();
  return false;
}

bool CMarkup::LoadFromMem(const std::uint8_t* data, std::size_t size) {
  if (!data) size = 0;
  // A UTF-8 byte-order mark is dropped only when all three of its bytes are present.
  if (size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    data += 3;
    size -= 3;
  }
  const std::wstring text = os::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  Release();
  text_ = std::make_unique<wchar_t[]>(text.size() + 1);
  std::wmemcpy(text_.get(), text.data(), text.size());
  text_[text.size()] = L'\0';
  if (Parse()) return true;
  Release();
  return false;
}

bool CMarkup::LoadFromFile(const wchar_t* file_name) {
  Release();
  if (!file_name) return Fail(L"Error opening file");
  std::vector<std::uint8_t> bytes;
  // An empty zip name means the skin is read from the skin folder.
  if (CSkinSource::GetResourceZip().IsEmpty()) {
    CUIString path = CSkinSource::GetResourcePath();
    path += file_name;
    switch (os::ReadWholeFile(path.view(), bytes, kMaxFileSize)) {
      case os::FileReadStatus::kOk:
        break;
      case os::FileReadStatus::kCannotOpen:
        return Fail(L"Error opening file");
      case os::FileReadStatus::kTooLarge:
        return Fail(L"File too large");
      case os::FileReadStatus::kReadError:
        return Fail(L"Could not read file");
    }
    if (bytes.empty()) return Fail(L"File is empty");
  } else {
    UniqueZipHandle opened;
    ZipHandle* zip = CSkinSource::OpenResourceZip(&opened);
    if (!zip) return Fail(L"Error opening zip file");
    CUIString item_name(file_name);
    // Entries are looked up with '/' separators.
    item_name.Replace(L"\\", L"/");
    int index = -1;
    ZipEntry entry;
    if (ZipFindItem(zip, item_name.GetData(), true, &index, &entry) != kZipOk) {
      return Fail(L"Could not find ziped file");
    }
    if (entry.uncompressed_size == 0) return Fail(L"File is empty");
    // The size is checked before resize, so an oversized entry is never allocated.
    if (entry.uncompressed_size > kMaxFileSize) return Fail(L"File too large");
    bytes.resize(entry.uncompressed_size);
    const std::uint32_t status = ZipReadItem(zip, index, bytes.data(), entry.uncompressed_size);
    // kZipMore is accepted as a successful read along with kZipOk.
    if (status != kZipOk && status != kZipMore) return Fail(L"Could not unzip file");
  }
  return LoadFromMem(bytes.data(), bytes.size());
}

CMarkupNode CMarkup::GetRoot() {
  // Only the placeholder exists, so the document holds no element.
  if (elements_.size() < 2) return CMarkupNode();
  return CMarkupNode(this, 1);
}

bool CMarkup::Fail(const wchar_t* message, const wchar_t* location) {
  // The message is copied cut to fit and always terminated. The location copy stops at the first
  // NUL that parsing has already written there.
  std::wcsncpy(error_message_, message, std::size(error_message_) - 1);
  error_message_[std::size(error_message_) - 1] = L'\0';
  error_location_[0] = L'\0';
  if (location) {
    std::wcsncpy(error_location_, location, std::size(error_location_) - 1);
    error_location_[std::size(error_location_) - 1] = L'\0';
  }
  return false;
}

std::uint32_t CMarkup::ReserveElement() {
  if (elements_.size() == elements_.capacity()) {
    const std::size_t capacity = elements_.capacity();
    // Capacity grows by half plus 500, so large documents reallocate rarely. After each call,
    // elements are reached again by index, because growth moves them.
    elements_.reserve(capacity + capacity / 2 + 500);
  }
  elements_.push_back(Element{});
  return static_cast<std::uint32_t>(elements_.size() - 1);
}

bool CMarkup::Parse() {
  elements_.clear();
  ReserveElement();  // element 0: the document level
  error_message_[0] = L'\0';
  error_location_[0] = L'\0';
  wchar_t* p = text_.get();
  // Top-level content has parent 0, and the root element sits at depth 1.
  return Parse(p, 0, 1);
}

bool CMarkup::Parse(wchar_t*& p, std::uint32_t parent, int depth) {
  SkipWhitespace(p);
  std::uint32_t previous = 0;
  for (;;) {
    // Reaching the end of the text ends the document's content or the root's content successfully.
    // This is what lets those end tags be missing.
    if (*p == L'\0' && parent <= 1) return true;
    SkipWhitespace(p);
    if (*p != L'<') return Fail(L"Expected start tag", p);
    // An end tag is left for the caller, which matches it against its own name.
    if (p[1] == L'/') return true;
    *p++ = L'\0';
    SkipWhitespace(p);
    // Comments and processing instructions are skipped before any element is reserved, so they
    // take no table entry.
    if (*p == L'!' || *p == L'?') {
      // A comment (and any other "<!" declaration) ends at "-->", a
      // processing instruction at "?>"; without its end the rest is skipped.
      const std::wstring_view end = *p == L'!' ? L"-->" : L"?>";
      wchar_t* found = std::wcsstr(p, end.data());
      p = found ? found + end.size() : p + std::wcslen(p);
      SkipWhitespace(p);
      continue;
    }
    SkipWhitespace(p);
    if (depth > kMaxDepth) return Fail(L"Elements nested too deeply", p);
    const std::uint32_t element = ReserveElement();
    elements_[element].start = OffsetOf(p);
    elements_[element].parent = parent;
    // previous == 0 means this is the first element of the list, since element 0 is never a
    // sibling. At the document level no child link is set, and the root is found as index 1.
    if (previous != 0) {
      elements_[previous].next = element;
    } else if (parent > 0) {
      elements_[parent].child = element;
    }
    wchar_t* const name = p;
    SkipName(p);
    if (*p == L'\0') return Fail(L"Error parsing element name", p);
    wchar_t* const name_end = p;
    if (!ParseAttributes(p)) return false;
    SkipWhitespace(p);
    // For "<a/>", the NUL written at '/' terminates a name with no attributes. data marks that
    // spot, so the attribute scan stops before it.
    if (p[0] == L'/' && p[1] == L'>') {
      elements_[element].data = OffsetOf(p);
      *p = L'\0';
      p += 2;
    } else {
      if (*p != L'>') return Fail(L"Expected start-tag closing", p);
      elements_[element].data = OffsetOf(++p);
      *name_end = L'\0';
      // The element's own text runs only up to its first child or its end tag.
      wchar_t* const text_end = DecodeData(p, L'<');
      if (*p == L'\0' && parent <= 1) return true;
      if (*p != L'<') return Fail(L"Expected end-tag start", p);
      if (p[1] != L'/') {
        if (!Parse(p, element, depth + 1)) return false;
      }
      // When a child list ended at the end of the text, p is not at "</", and the missing end tag
      // is tolerated.
      if (p[0] == L'<' && p[1] == L'/') {
        *text_end = L'\0';
        *p = L'\0';
        p += 2;
        SkipWhitespace(p);
        const std::size_t name_length = static_cast<std::size_t>(name_end - name);
        // Only name_length characters are compared, and then '>' is required. So "</ab>" does not
        // close "a": "a" matches, but 'b' is not '>'.
        if (std::wcsncmp(p, name, name_length) != 0) return Fail(L"Unmatched closing tag", p);
        p += name_length;
        SkipWhitespace(p);
        if (*p != L'>') return Fail(L"Unmatched closing tag", p);
        ++p;
      }
    }
    SkipWhitespace(p);
    previous = element;
  }
}

bool CMarkup::ParseAttributes(wchar_t*& p) {
  if (*p == L'>' || (p[0] == L'/' && p[1] == L'>')) return true;
  *p++ = L'\0';
  SkipWhitespace(p);
  while (*p != L'\0' && *p != L'/' && *p != L'>') {
    wchar_t* const name_end = [&] {
      SkipName(p);
      return p;
    }();
    SkipWhitespace(p);
    if (*p != L'=') return Fail(L"Error while parsing attributes", p);
    *p = L' ';
    *name_end = L'\0';
    ++p;
    SkipWhitespace(p);
    if (*p != L'"') return Fail(L"Expected attribute value", p);
    ++p;
    wchar_t* const value_end = DecodeData(p, L'"');
    // A value with no closing quote fails.
    if (*p == L'\0') return Fail(L"Error while parsing attribute string", p);
    *value_end = L'\0';
    // When entities were decoded, the closing quote becomes a space and the NUL stays at the
    // decoded end. Otherwise the quote itself is that NUL.
    if (value_end != p) *p = L' ';
    ++p;
    SkipWhitespace(p);
  }
  return true;
}

CMarkupNode CMarkupNode::GetSibling() {
  if (!owner_) return CMarkupNode();
  const std::uint32_t next = owner_->elements_[element_].next;
  return next ? CMarkupNode(owner_, next) : CMarkupNode();
}

CMarkupNode CMarkupNode::GetChild() {
  if (!owner_) return CMarkupNode();
  const std::uint32_t child = owner_->elements_[element_].child;
  return child ? CMarkupNode(owner_, child) : CMarkupNode();
}

bool CMarkupNode::HasChildren() const { return owner_ && owner_->elements_[element_].child != 0; }

const wchar_t* CMarkupNode::GetName() const {
  if (!owner_) return nullptr;
  return owner_->text_.get() + owner_->elements_[element_].start;
}

void CMarkupNode::IndexAttributes() {
  attribute_count_ = 0;
  const wchar_t* const text = owner_->text_.get();
  const CMarkup::Element& element = owner_->elements_[element_];
  const wchar_t* p = text + element.start;
  const wchar_t* const end = text + element.data;
  // The scan starts past the element name's NUL, where the attribute pairs begin.
  p += std::wcslen(p) + 1;
  while (p < end && attribute_count_ < kMaxAttributes) {
    SkipWhitespace(p);
    if (p >= end || *p == L'>') return;
    const auto name = static_cast<std::uint32_t>(p - text);
    p += std::wcslen(p) + 1;
    SkipWhitespace(p);
    // The opening quote of each value is kept by ParseAttributes, so a missing quote ends the
    // scan.
    if (*p != L'"') return;
    ++p;
    attributes_[attribute_count_++] = Attribute{name, static_cast<std::uint32_t>(p - text)};
    // This steps past the value's NUL to the spaces that followed it.
    p += std::wcslen(p) + 1;
  }
}

bool CMarkupNode::HasAttributes() { return GetAttributeCount() > 0; }

int CMarkupNode::GetAttributeCount() {
  if (!owner_) return 0;
  // A count of 0 also means "not yet indexed", so an element without attributes is rescanned on
  // each call.
  if (attribute_count_ == 0) IndexAttributes();
  return attribute_count_;
}

const wchar_t* CMarkupNode::GetAttributeName(int index) {
  if (!owner_) return nullptr;
  if (index < 0 || index >= GetAttributeCount()) return L"";
  return owner_->text_.get() + attributes_[index].name;
}

const wchar_t* CMarkupNode::GetAttributeValue(int index) {
  if (!owner_) return nullptr;
  if (index < 0 || index >= GetAttributeCount()) return L"";
  return owner_->text_.get() + attributes_[index].value;
}

bool CMarkupNode::GetAttributeValue(const wchar_t* name, wchar_t* buffer, std::size_t size) {
  if (!owner_ || !name || !buffer || size == 0) return false;
  const int count = GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    if (CUIString(owner_->text_.get() + attributes_[i].name).CompareNoCase(name) != 0) continue;
    const wchar_t* value = owner_->text_.get() + attributes_[i].value;
    // The copy is cut to size - 1 characters, which leaves room for the terminator.
    const std::size_t length = wcsnlen(value, size - 1);
    std::wmemcpy(buffer, value, length);
    buffer[length] = L'\0';
    return true;
  }
  return false;
}

}  // namespace DuiLib
