// A small XML document object model in the shape of the platform's
// Windows.Data.Xml.Dom interfaces, as far as toast content needs it:
// elements, text nodes and attribute nodes, search by tag name in document
// order, named attribute maps, and serialisation. Attribute values are the
// concatenation of their text children, as in the platform's DOM, so text
// appended to an attribute node adds to its value.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/com.h"

namespace os {

class XmlNode;
using XmlNodePtr = std::shared_ptr<XmlNode>;

enum class XmlNodeType { kElement = 1, kAttribute = 2, kText = 3, kDocument = 9 };

class XmlNode : public std::enable_shared_from_this<XmlNode> {
 public:
  XmlNode(XmlNodeType type, std::wstring name) : type_(type), name_(std::move(name)) {}

  XmlNodeType type() const { return type_; }
  const std::wstring& name() const { return name_; }

  // Appends a child: elements and text to elements and the document, text to
  // attributes. A node that already has a parent is moved. E_INVALIDARG for
  // any other combination or a null child.
  HRESULT AppendChild(const XmlNodePtr& child);
  const std::vector<XmlNodePtr>& children() const { return children_; }
  XmlNode* parent() const { return parent_; }

  // Text content: the text of a text node, the concatenated text below an
  // element or attribute.
  std::wstring Text() const;

  // Attribute map of an element.
  const std::vector<XmlNodePtr>& attributes() const { return attributes_; }
  // The attribute node of that name, or null.
  XmlNodePtr GetNamedItem(std::wstring_view name) const;
  // Puts an attribute node into the map, replacing one of the same name.
  // E_INVALIDARG when this is not an element or the node is no attribute.
  HRESULT SetNamedItem(const XmlNodePtr& attribute);
  // Sets an attribute's value, replacing the old one.
  HRESULT SetAttribute(std::wstring_view name, std::wstring_view value);
  // The value of an attribute, or nothing when the element has none.
  std::optional<std::wstring> GetAttribute(std::wstring_view name) const;

 private:
  friend class XmlDocument;
  XmlNodeType type_;
  std::wstring name_;   // element or attribute name
  std::wstring value_;  // text of a text node
  XmlNode* parent_ = nullptr;
  std::vector<XmlNodePtr> children_;
  std::vector<XmlNodePtr> attributes_;
};

class XmlDocument {
 public:
  XmlDocument();

  // The document node; its first element child is the document element.
  const XmlNodePtr& node() const { return doc_; }
  XmlNodePtr DocumentElement() const;

  // E_INVALIDARG for an empty or malformed name.
  HRESULT CreateElement(std::wstring_view name, XmlNodePtr* element) const;
  HRESULT CreateAttribute(std::wstring_view name, XmlNodePtr* attribute) const;
  XmlNodePtr CreateTextNode(std::wstring_view text) const;

  // Every element of that tag in document order.
  std::vector<XmlNodePtr> GetElementsByTagName(std::wstring_view name) const;
  // Item index of GetElementsByTagName; E_INVALIDARG when there is none.
  HRESULT ElementByTagName(std::wstring_view name, std::size_t index, XmlNodePtr* element) const;

  // Compact XML without declaration; elements without content (no child or
  // only empty text) are written as <x/>,
  // attributes in their order, '&', '<', '>' and '"' escaped.
  std::wstring GetXml() const;

  // Parses the subset GetXml writes (elements, attributes, text, the five
  // predefined entities and numeric character references); nothing for
  // anything else.
  static std::shared_ptr<XmlDocument> Parse(std::wstring_view xml);

 private:
  XmlNodePtr doc_;
};

}  // namespace os
