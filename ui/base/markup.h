// The UI library's own small XML reader. A document is parsed once, in
// place, into a flat table of elements; CMarkupNode cursors walk the
// elements and read their attributes. Names and values are never copied
// out: parsing terminates them inside the document's own text and decodes
// the entity references there.
//
// The accepted XML: elements with attributes in double quotes, text before
// an element's first child only, comments ("<!-- -->"; any other "<!"
// declaration is skipped up to the next "-->"), processing instructions
// ("<? ?>"), the five predefined entity references (any other '&', numeric
// references included, stays as written). The end tags of the root and of
// its direct children may be missing. Names are ASCII letters and digits,
// '_' and ':'.
//
// A failed load leaves an empty document and an error message (one of the
// texts of CMarkup's loads) with the first 49 characters of the text where
// parsing stopped. A document and its nodes belong to one thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace DuiLib {

class CMarkup;

class CMarkupNode {
 public:
  static constexpr int kMaxAttributes = 64;

  CMarkupNode() = default;

  bool IsValid() const { return owner_ != nullptr; }
  CMarkupNode GetSibling();
  CMarkupNode GetChild();
  bool HasChildren() const;
  // Null for an invalid node.
  const wchar_t* GetName() const;

  // The attributes are indexed on first use; only the first 64 of an
  // element count.
  bool HasAttributes();
  int GetAttributeCount();
  // "" for an index outside 0..count-1; null for an invalid node.
  const wchar_t* GetAttributeName(int index);
  const wchar_t* GetAttributeValue(int index);
  // Copies the value of the first attribute whose name matches without
  // regard to case (A-Z only) into a buffer of size characters, cut to
  // size - 1 and always terminated. False when no attribute matches or
  // there is no room.
  bool GetAttributeValue(const wchar_t* name, wchar_t* buffer, std::size_t size);

 private:
  friend class CMarkup;
  CMarkupNode(CMarkup* owner, std::uint32_t element) : owner_(owner), element_(element) {}
  void IndexAttributes();

  CMarkup* owner_ = nullptr;
  std::uint32_t element_ = 0;
  int attribute_count_ = 0;
  struct Attribute {
    std::uint32_t name;  // offsets into the document's text
    std::uint32_t value;
  };
  Attribute attributes_[kMaxAttributes] = {};
};

class CMarkup {
 public:
  // The largest skin file or zip item that is loaded (4 MiB).
  static constexpr std::uint32_t kMaxFileSize = 4 * 1024 * 1024;
  // Elements may nest this deep (the root is at depth 1); deeper nesting
  // fails with "Elements nested too deeply" instead of exhausting the stack
  // of the recursive parse.
  static constexpr int kMaxDepth = 1000;

  // Parses the text when one is given.
  explicit CMarkup(const wchar_t* xml = nullptr);
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;
  ~CMarkup();

  bool Load(const wchar_t* xml);
  // UTF-8 bytes; a leading byte-order mark is skipped.
  bool LoadFromMem(const std::uint8_t* data, std::size_t size);
  // A skin file: from the skin zip when the paint manager has one, else
  // from the skin folder.
  bool LoadFromFile(const wchar_t* file_name);
  void Release();

  // Error messages: "Error opening file", "File is empty", "File too large",
  // "Could not read file", "Error opening zip file", "Could not find ziped
  // file", "Could not unzip file", "Expected start tag", "Error parsing
  // element name", "Expected start-tag closing", "Expected end-tag start",
  // "Unmatched closing tag", "Error while parsing attributes", "Expected
  // attribute value", "Error while parsing attribute string", "Elements
  // nested too deeply".
  const wchar_t* GetLastErrorMessage() const { return error_message_; }
  const wchar_t* GetLastErrorLocation() const { return error_location_; }

  // Element 1; invalid when the document holds no element.
  CMarkupNode GetRoot();

 private:
  friend class CMarkupNode;

  struct Element {
    std::uint32_t start;   // offset of the name
    std::uint32_t child;   // first child, 0 = none
    std::uint32_t next;    // next sibling, 0 = none
    std::uint32_t parent;  // 0 = none
    std::uint32_t data;    // offset past the start tag; bounds the attribute scan
  };

  bool Parse();
  // Parses the content of parent, whose elements lie at depth.
  bool Parse(wchar_t*& p, std::uint32_t parent, int depth);
  std::uint32_t ReserveElement();
  bool ParseAttributes(wchar_t*& p);
  bool Fail(const wchar_t* message, const wchar_t* location = nullptr);
  std::uint32_t OffsetOf(const wchar_t* p) const { return static_cast<std::uint32_t>(p - text_.get()); }

  std::unique_ptr<wchar_t[]> text_;
  std::vector<Element> elements_;
  wchar_t error_message_[100] = {};
  wchar_t error_location_[50] = {};
};

}  // namespace DuiLib
