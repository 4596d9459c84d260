/*
 * Builds a tree of XmlNode objects held by shared pointers, writes it out as compact XML and reads
 * such text back into a new XmlDocument. Each node owns its children and, for elements, its
 * attribute nodes, while parent_ is a plain back pointer that AppendChild and SetNamedItem keep in
 * step. An attribute's value lives in its text children, which is why Text() yields it. Serialize
 * walks the tree recursively from the document node, and Collect gives tag searches in document
 * order. Parser moves one cursor through the input and appends each node as soon as it is named,
 * so a failed parse leaves a partial tree that Parse drops.
 */
#include "os/shell/xml_dom.h"

#include <cwctype>

namespace os {
namespace {

// A first character may be a letter, '_', ':' or any code unit from 0x80 up; later characters may
// also be '-', '.' or digits. Example: "a-1" passes, while "1a" and "-a" fail at their first
// character.
bool IsNameChar(wchar_t c, bool first) {
  if (c == L'_' || c == L':' || std::iswalpha(static_cast<wint_t>(c)) || c >= 0x80) return true;
  if (first) return false;
  return c == L'-' || c == L'.' || std::iswdigit(static_cast<wint_t>(c));
}

bool IsValidName(std::wstring_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!IsNameChar(name[i], i == 0)) return false;
  }
  return true;
}

// Double quotes are escaped only in attribute values, which are always written between double
// quotes, and apostrophes are never escaped. Example: a<"b" becomes a&lt;"b" in text and
// a&lt;&quot;b&quot; in an attribute.
void Escape(std::wstring_view text, bool in_attribute, std::wstring& out) {
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        if (in_attribute) {
          out += L"&quot;";
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
}

// Attribute nodes write nothing here because each element writes its own attributes. The document
// node writes only its children, so no declaration appears. Elements fall through to the tag code
// below.
void Serialize(const XmlNode& node, std::wstring& out) {
  switch (node.type()) {
    case XmlNodeType::kText:
      Escape(node.Text(), false, out);
      return;
    case XmlNodeType::kAttribute:
      return;
    case XmlNodeType::kDocument:
      for (const auto& child : node.children()) Serialize(*child, out);
      return;
    case XmlNodeType::kElement:
      break;
  }
  out += L'<';
  out += node.name();
  for (const auto& attr : node.attributes()) {
    out += L' ';
    out += attr->name();
    out += L"=\"";
    Escape(attr->Text(), true, out);
    out += L'"';
  }
  // An element holding only a text node "" is written as <x/>, so it reads back with no children
  // at all.
  bool empty = true;
  for (const auto& child : node.children()) {
    if (child->type() != XmlNodeType::kText || !child->Text().empty()) empty = false;
  }
  if (empty) {
    out += L"/>";
    return;
  }
  out += L'>';
  for (const auto& child : node.children()) Serialize(*child, out);
  out += L"</";
  out += node.name();
  out += L'>';
}

// Visits depth-first, each parent before its descendants, which gives document order. Starting
// from the document node, the root element can match too. Names compare exactly, case included.
void Collect(const XmlNodePtr& node, std::wstring_view name, std::vector<XmlNodePtr>& out) {
  for (const auto& child : node->children()) {
    if (child->type() != XmlNodeType::kElement) continue;
    if (child->name() == name) out.push_back(child);
    Collect(child, name, out);
  }
}

// Recursive-descent reader of the subset GetXml writes.
class Parser {
 public:
  // s_ is only a view, so the text must outlive the parser; Parse keeps both inside one call.
  Parser(std::wstring_view text, XmlDocument& doc) : s_(text), doc_(doc) {}

  // Accepts leading space, an optional declaration skipped whole up to "?>", exactly one root
  // element, and trailing space only. A second root or a trailing comment leaves pos_ short of the
  // end and fails.
  bool Run() {
    SkipSpace();
    if (s_.substr(pos_, 5) == L"<?xml") {
      const auto end = s_.find(L"?>", pos_);
      if (end == std::wstring_view::npos) return false;
      pos_ = end + 2;
    }
    SkipSpace();
    if (!ParseElement(doc_.node())) return false;
    SkipSpace();
    return pos_ == s_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < s_.size() && std::iswspace(static_cast<wint_t>(s_[pos_]))) ++pos_;
  }

  // Reads the longest run of name characters and leaves the cursor on the first other character.
  // The first-character rule applies only at the start, so "<1a" yields an empty name and fails.
  bool ParseName(std::wstring& name) {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && IsNameChar(s_[pos_], pos_ == start)) ++pos_;
    name.assign(s_.substr(start, pos_ - start));
    return !name.empty();
  }

  // Reads up to the stop character but not past it, decoding references as it goes. With stop '<'
  // it reads element content; with a quote it reads an attribute value, where a raw '<' is
  // refused. Reaching the end returns true, so callers check pos_ themselves. Example:
  // a&amp;b&#x41; decodes to a&bA.
  bool ParseText(wchar_t stop, std::wstring& text) {
    while (pos_ < s_.size() && s_[pos_] != stop) {
      if (s_[pos_] == L'<' && stop != L'<') return false;
      if (s_[pos_] != L'&') {
        text += s_[pos_++];
        continue;
      }
      // The reference runs to the next ';'. A missing ';' or an unknown name such as &nbsp; fails
      // the whole parse.
      const auto end = s_.find(L';', pos_);
      if (end == std::wstring_view::npos) return false;
      const std::wstring_view ent = s_.substr(pos_ + 1, end - pos_ - 1);
      if (ent == L"amp")
        text += L'&';
      else if (ent == L"lt")
        text += L'<';
      else if (ent == L"gt")
        text += L'>';
      else if (ent == L"quot")
        text += L'"';
      else if (ent == L"apos")
        text += L'\'';
      else if (ent.size() > 1 && ent[0] == L'#') {
        // "#x" selects base 16 for the digits after it, and "#" alone selects base 10. "&#x;" has
        // no digits and fails.
        const bool hex = ent[1] == L'x';
        const std::wstring digits(ent.substr(hex ? 2 : 1));
        if (digits.empty()) return false;
        wchar_t* endp = nullptr;
        const unsigned long code = std::wcstoul(digits.c_str(), &endp, hex ? 16 : 10);
        // The whole digit string must convert. Example: &#65; gives 'A', while &#6x; and &#0;
        // fail.
        if (*endp != L'\0' || code == 0 || code > 0x10FFFF) return false;
        text += static_cast<wchar_t>(code);
      } else {
        return false;
      }
      pos_ = end + 1;
    }
    return true;
  }

  // Reads one element at the cursor: the start tag with its attributes, then either "/>" or
  // content and a matching end tag, recursing for child elements.
  bool ParseElement(const XmlNodePtr& parent) {
    if (pos_ >= s_.size() || s_[pos_] != L'<') return false;
    ++pos_;
    std::wstring name;
    if (!ParseName(name)) return false;
    XmlNodePtr element;
    if (Failed(doc_.CreateElement(name, &element))) return false;
    // The element is attached before its attributes and content are read. After a later failure it
    // stays attached, and Parse then drops the whole document.
    parent->AppendChild(element);
    for (;;) {
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_.substr(pos_, 2) == L"/>") {
        pos_ += 2;
        return true;
      }
      if (s_[pos_] == L'>') {
        ++pos_;
        break;
      }
      std::wstring attr_name;
      if (!ParseName(attr_name)) return false;
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != L'=') return false;
      ++pos_;
      SkipSpace();
      // The value runs to the same kind of quote that opened it, so 'say "hi"' keeps its double
      // quotes.
      if (pos_ >= s_.size() || (s_[pos_] != L'"' && s_[pos_] != L'\'')) return false;
      const wchar_t quote = s_[pos_++];
      std::wstring value;
      // If ParseText stopped at the end of input, the closing quote is missing; otherwise the
      // cursor sits on that quote and is stepped over.
      if (!ParseText(quote, value) || pos_ >= s_.size()) return false;
      ++pos_;
      // A repeated attribute name fails the parse instead of replacing the first value, as
      // SetAttribute would.
      if (element->GetNamedItem(attr_name)) return false;
      element->SetAttribute(attr_name, value);
    }
    // Space between tags is not skipped, so "<a> <b/></a>" gives a a text child " " before b.
    for (;;) {
      if (pos_ >= s_.size()) return false;
      if (s_.substr(pos_, 2) == L"</") {
        pos_ += 2;
        std::wstring end_name;
        // The end tag must repeat the start tag's name exactly. Space is allowed before its '>',
        // but not after "</".
        if (!ParseName(end_name) || end_name != name) return false;
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != L'>') return false;
        ++pos_;
        return true;
      }
      if (s_[pos_] == L'<') {
        if (!ParseElement(element)) return false;
        continue;
      }
      std::wstring text;
      if (!ParseText(L'<', text)) return false;
      element->AppendChild(doc_.CreateTextNode(text));
    }
  }

  std::wstring_view s_;
  std::size_t pos_ = 0;
  XmlDocument& doc_;
};

}  // namespace

// Checks run in order: null or self, the parent/child type table, then ancestry. Only after all
// three pass is the child detached from any old parent and appended last. Example: appending an
// element's own first child moves it to the end.
HRESULT XmlNode::AppendChild(const XmlNodePtr& child) {
  if (!child || child.get() == this) return E_INVALIDARG;
  const XmlNodeType t = child->type();
  bool allowed = false;
  switch (type_) {
    case XmlNodeType::kDocument:
      allowed = t == XmlNodeType::kElement;
      break;
    case XmlNodeType::kElement:
      allowed = t == XmlNodeType::kElement || t == XmlNodeType::kText;
      break;
    case XmlNodeType::kAttribute:
      allowed = t == XmlNodeType::kText;
      break;
    case XmlNodeType::kText:
      allowed = false;
      break;
  }
  if (!allowed) return E_INVALIDARG;
  // Meeting the child while walking up from this node means the child is an ancestor of it.
  for (const XmlNode* p = this; p; p = p->parent_) {
    if (p == child.get()) return E_INVALIDARG;  // would make a cycle
  }
  if (XmlNode* old = child->parent_) {
    auto& siblings = old->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (it->get() == child.get()) {
        siblings.erase(it);
        break;
      }
    }
  }
  child->parent_ = this;
  children_.push_back(child);
  return S_OK;
}

// A text node gives its value; any other node gives its children's Text() concatenated in order.
// An element's attributes do not count, and an attribute with no text child gives "".
std::wstring XmlNode::Text() const {
  if (type_ == XmlNodeType::kText) return value_;
  std::wstring out;
  for (const auto& child : children_) out += child->Text();
  return out;
}

XmlNodePtr XmlNode::GetNamedItem(std::wstring_view name) const {
  for (const auto& attr : attributes_) {
    if (attr->name() == name) return attr;
  }
  return nullptr;
}

// A same-named attribute is replaced in place, keeping its position and losing its parent link; a
// new name goes at the end. Names are not checked here, unlike in SetAttribute.
HRESULT XmlNode::SetNamedItem(const XmlNodePtr& attribute) {
  if (type_ != XmlNodeType::kElement || !attribute || attribute->type() != XmlNodeType::kAttribute) {
    return E_INVALIDARG;
  }
  for (auto& attr : attributes_) {
    if (attr->name() == attribute->name()) {
      attr->parent_ = nullptr;
      attr = attribute;
      attribute->parent_ = this;
      return S_OK;
    }
  }
  attribute->parent_ = this;
  attributes_.push_back(attribute);
  return S_OK;
}

// Each call builds a new attribute node, so an old attribute node held elsewhere keeps its old
// value. An empty value gets no text child, yet GetAttribute still returns "" for it.
HRESULT XmlNode::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (type_ != XmlNodeType::kElement || !IsValidName(name)) return E_INVALIDARG;
  auto attr = std::make_shared<XmlNode>(XmlNodeType::kAttribute, std::wstring(name));
  if (!value.empty()) {
    auto text = std::make_shared<XmlNode>(XmlNodeType::kText, std::wstring());
    text->value_.assign(value);
    attr->AppendChild(text);
  }
  return SetNamedItem(attr);
}

// nullopt means the element has no such attribute node, while "" means the attribute exists but is
// empty.
std::optional<std::wstring> XmlNode::GetAttribute(std::wstring_view name) const {
  if (auto attr = GetNamedItem(name)) return attr->Text();
  return std::nullopt;
}

XmlDocument::XmlDocument() : doc_(std::make_shared<XmlNode>(XmlNodeType::kDocument, L"#document")) {}

XmlNodePtr XmlDocument::DocumentElement() const {
  for (const auto& child : doc_->children()) {
    if (child->type() == XmlNodeType::kElement) return child;
  }
  return nullptr;
}

HRESULT XmlDocument::CreateElement(std::wstring_view name, XmlNodePtr* element) const {
  // A null out pointer gives E_POINTER. Otherwise *element is cleared first, so an invalid name
  // leaves the caller holding null.
  if (!element) return E_POINTER;
  *element = nullptr;
  if (!IsValidName(name)) return E_INVALIDARG;
  *element = std::make_shared<XmlNode>(XmlNodeType::kElement, std::wstring(name));
  return S_OK;
}

HRESULT XmlDocument::CreateAttribute(std::wstring_view name, XmlNodePtr* attribute) const {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  if (!IsValidName(name)) return E_INVALIDARG;
  *attribute = std::make_shared<XmlNode>(XmlNodeType::kAttribute, std::wstring(name));
  return S_OK;
}

// The text is stored as given, '<' and '&' included; escaping happens only in GetXml.
XmlNodePtr XmlDocument::CreateTextNode(std::wstring_view text) const {
  auto node = std::make_shared<XmlNode>(XmlNodeType::kText, std::wstring());
  node->value_.assign(text);
  return node;
}

std::vector<XmlNodePtr> XmlDocument::GetElementsByTagName(std::wstring_view name) const {
  std::vector<XmlNodePtr> out;
  Collect(doc_, name, out);
  return out;
}

// Each call builds the whole list with a full tree walk. Example: with two <text> elements, index
// 2 gives E_INVALIDARG and null.
HRESULT XmlDocument::ElementByTagName(std::wstring_view name, std::size_t index, XmlNodePtr* element) const {
  if (!element) return E_POINTER;
  auto all = GetElementsByTagName(name);
  if (index >= all.size()) {
    *element = nullptr;
    return E_INVALIDARG;
  }
  *element = all[index];
  return S_OK;
}

std::wstring XmlDocument::GetXml() const {
  std::wstring out;
  Serialize(*doc_, out);
  return out;
}

// A failed parse returns null. A successful one has exactly one element under the document node.
std::shared_ptr<XmlDocument> XmlDocument::Parse(std::wstring_view xml) {
  auto doc = std::make_shared<XmlDocument>();
  Parser parser(xml, *doc);
  if (!parser.Run()) return nullptr;
  return doc;
}

}  // namespace os
