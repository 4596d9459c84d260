// Reading the marked-up text of the render engine: tags, escapes, text runs
// and the arguments of the font, image, colour and number tags. Pure
// functions over a NUL-terminated wide text; the layout is in
// render_html_text.cpp.
//
//   "<b>bold</b>"      opening tag 'b', closing tag 'b'
//   "{c #FF0000}red"   opening tag 'c' with the argument "#FF0000"
//   "<{>"  "{>}"       escapes drawing '{' and '>'
//   "<3"               no tag: plain text
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace DuiLib::html {

// An opening tag: '<' or '{', one lower-case letter, then ' ', '>' or '}';
// the argument (after blanks) runs to the next '>' or '}', which either
// opening bracket accepts. A closing tag: '<' or '{', '/', a lower-case
// letter, ending at the next '>' or '}'. A tag without its closing bracket
// runs to the end of the text.
struct Tag {
  wchar_t letter = 0;
  std::wstring_view argument;    // empty for closing tags
  const wchar_t* end = nullptr;  // just past the tag
};

// Fill tag when p starts an opening (closing) tag.
bool ReadOpenTag(const wchar_t* p, Tag* tag);
bool ReadCloseTag(const wchar_t* p, Tag* tag);
// The brace or angle bracket that an escape at p draws ("<{>", "<}>",
// "{<}", "{>}"), or 0. Escapes are three characters long.
wchar_t ReadEscape(const wchar_t* p);
// The closing r tag that ends raw text: '<' or '{', '/', 'r', '>' or '}'.
bool IsRawEnd(const wchar_t* p);

// The characters of the text run at p (which is not a line feed or the
// end): a blank alone, else up to the next '<' or '{' (in raw text up to
// the closing r tag), line feed or end; at least one character.
int RunLength(const wchar_t* p, bool raw);

// Decimal, saturating at +-kMaxNumber (positions and sizes stay far from
// overflow); 0 when it does not parse.
inline constexpr int kMaxNumber = 1 << 20;
int ParseNumber(std::wstring_view text);
// Hexadecimal with an optional '#' first; 0 when it does not parse.
std::uint32_t ParseColour(std::wstring_view text);

// The argument of the 'f' tag: a font id, or a face name with an optional
// size and the words "bold", "underline", "italic" (any case).
struct FontSpec {
  int id = -1;  // >= 0: the font of that id
  std::wstring face;
  int size = 10;
  bool bold = false;
  bool underline = false;
  bool italic = false;
};
FontSpec ParseFontSpec(std::wstring_view argument);

// The argument of the image tag: "name [count [index]]", or key='value'
// pairs with "file" or "res" and "restype". The count is at least 1; an
// index outside 0..count-1 becomes 0.
struct ImageSpec {
  std::wstring name;
  std::wstring type;
  int count = 1;
  int index = 0;
};
ImageSpec ParseImageSpec(std::wstring_view argument);

}  // namespace DuiLib::html
