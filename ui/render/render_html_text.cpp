// Marked-up text: runs of text with fonts, colours, links, inline images,
// paragraphs and selection, laid out line by line. Each drawn line is walked
// twice from the same start: a measuring pass finds the line's height and
// its links, then a drawing pass places the runs on that height.
#include <algorithm>
#include <string>
#include <vector>

#include "os/gui/raster/dc.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/text_out.h"
#include "ui/base/html_markup.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"
#include "ui/render/render_host.h"

namespace DuiLib {
namespace {

// Alignment measures the whole text in a rect this tall, so that a text of
// any height is centred or bottom-aligned by its real height.
constexpr int kMeasureHeight = 1 << 24;
// Single-line text is measured this wide for alignment, so it is not cut at the rect's width while
// being measured.
constexpr int kMeasureWidth = 9999;
// Fonts the marked-up text makes are registered from this id upwards, at
// ids no other font holds.
constexpr int kFirstOwnFontId = 0x4000;

// Half-open: a point on the right or bottom edge is outside.
bool Contains(const os::RECT& r, os::POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The font, colour and paragraph stacks and the raw and selection modes:
// what a drawing pass restores from the line start.
struct MarkupState {
  // The read position in the text; restoring it returns the walk to the start of the line.
  const wchar_t* p = nullptr;
  std::vector<FontInfo*> fonts;
  std::vector<std::uint32_t> colours;
  // Extra spacing pushed by paragraph tags; it is added to the font line height.
  std::vector<int> extras;
  bool raw = false;
  bool selected = false;
};

// The caller's link slots: rects and targets, either may be null.
struct LinkSlots {
  os::RECT* rects = nullptr;
  CUIString* targets = nullptr;
  // The caller's link_count on entry; links beyond it are still counted but not written.
  int capacity = 0;
};

// Holds one DrawHtmlText call's layout. Run is called once after construction; LinksFilled and
// Bounds are read after it.
class HtmlLayout {
 public:
  HtmlLayout(os::HDC dc, IRenderHostUI* manager, const os::RECT& rect, std::uint32_t colour, LinkSlots links, int font,
             unsigned style)
      : dc_(dc),
        pm_(manager),
        rc_(rect),
        colour_(colour),
        links_(links),
        style_(style),
        base_font_(manager->GetFontInfo(font)) {
    const os::POINT mouse = manager->GetMousePos();
    // The first rect holding the mouse decides the hover target. With null targets, hover_target_
    // stays empty and matches only links whose target is empty.
    for (int i = 0; links.rects && i < links.capacity; ++i) {
      if (Contains(links.rects[i], mouse)) {
        hovering_ = true;
        if (links.targets) hover_target_ = links.targets[i].GetData();
        break;
      }
    }
  }

  // Lays out the text line by line; draws unless DT_CALCRECT.
  void Run(const wchar_t* text) {
    const bool draw = (style_ & os::DT_CALCRECT) == 0;
    state_.p = text;
    // The starting font is selected before the first measure, so tm_ holds its metrics.
    SelectFont();
    int top = rc_.top;
    while (*state_.p) {
      // This snapshot lets the drawing pass replay the same stacks and modes from the line start.
      const MarkupState start = state_;
      const wchar_t* const begin = state_.p;
      line_top_ = top;
      // The measuring pass sets line_height_ and the link rects and finds where the line ends. The
      // drawing pass stops at that pointer, so both passes break at the same place.
      Line(/*drawing=*/false, nullptr);
      const wchar_t* const end = state_.p;
      if (draw) {
        const MarkupState after = state_;
        state_ = start;
        SelectFont();
        Line(/*drawing=*/true, end);
        // The walk resumes from the measured end state, and its font is reselected so the next
        // line starts with the right metrics.
        state_ = after;
        SelectFont();
      }
      last_top_ = top;
      last_height_ = line_height_;
      // A line that consumed nothing ends the layout, since the next pass would start at the same
      // place; single-line text lays out one line only.
      if ((style_ & os::DT_SINGLELINE) || end == begin) break;
      top += line_height_;
      // A line is laid out only if it starts above the bottom, but its height may run past it.
      if (top >= rc_.bottom) break;
    }
  }

  // link_index_ counts every link piece, even past capacity, so the count is capped here.
  int LinksFilled() const { return std::min(link_index_, links_.capacity); }
  // What DT_CALCRECT gives back.
  os::RECT Bounds() const {
    // Right is the farthest x reached, capped by the rect. Bottom is the last line's bottom, or
    // lower when an image reached further.
    return {rc_.left, rc_.top, std::min<int>(rc_.right, max_x_), std::max(min_bottom_, last_top_ + last_height_)};
  }

 private:
  enum class Step { kGoOn, kEndLine, kEndLineBefore };

  // Empty stacks fall back to the caller's font and colour, which is also what unmatched closing
  // tags leave in force.
  FontInfo* Font() const { return state_.fonts.empty() ? base_font_ : state_.fonts.back(); }
  std::uint32_t Colour() const { return state_.colours.empty() ? colour_ : state_.colours.back(); }
  int Extra() const { return state_.extras.empty() ? 0 : state_.extras.back(); }
  // A paragraph's extra spacing is added to every line under it.
  int FontLineHeight() const { return tm_.tmHeight + tm_.tmExternalLeading + Extra(); }

  void SelectFont() {
    os::SelectObject(dc_, Font()->hFont);
    os::GetTextMetricsW(dc_, &tm_);
  }

  void FontChanged() {
    SelectFont();
    // Only the measuring pass raises the line height for a taller font; the drawing pass keeps the
    // measured height.
    if (measuring_) line_height_ = std::max(line_height_, FontLineHeight());
  }

  void PopFont() {
    const bool was_italic = Font()->bItalic;
    os::ABC space{};
    // The C width of the italic font's space must be read before the pop changes the font.
    if (was_italic) os::GetCharABCWidthsW(dc_, L' ', L' ', &space);
    if (!state_.fonts.empty()) state_.fonts.pop_back();
    // When italic ends, x moves by half of that C width.
    if (was_italic && !Font()->bItalic) x_ += space.abcC / 2;
    FontChanged();
  }

  int FreeFontId() {
    while (pm_->GetFontInfo(next_font_id_) != pm_->GetDefaultFontInfo()) ++next_font_id_;
    return next_font_id_;
  }

  FontInfo* FindOrAddFont(const wchar_t* face, int size, bool bold, bool underline, bool italic) {
    os::HFONT font = pm_->FindFont(face, size, bold, underline, italic);
    // The lookup comes first, so repeated tags reuse one font instead of adding another each time.
    if (!font) font = pm_->AddFont(FreeFontId(), face, size, bold, underline, italic);
    return font ? pm_->GetFontInfo(font) : nullptr;
  }

  // The current font with one more style. A font that already has it is
  // pushed as it is, so that every closing tag pops what its opening
  // pushed.
  void PushVariant(bool FontInfo::*flag) {
    FontInfo* cur = Font();
    FontInfo* next = cur;
    // The wanted combination is the current flags plus the requested one. If that font cannot be
    // made, the current font is pushed again so that pushes and pops stay paired.
    if (!(cur->*flag)) {
      const bool bold = cur->bBold || flag == &FontInfo::bBold;
      const bool underline = cur->bUnderline || flag == &FontInfo::bUnderline;
      const bool italic = cur->bItalic || flag == &FontInfo::bItalic;
      next = FindOrAddFont(cur->sFontName.GetData(), cur->iSize, bold, underline, italic);
      if (!next) next = cur;
    }
    state_.fonts.push_back(next);
    FontChanged();
  }

  void PushFont(const html::FontSpec& spec) {
    FontInfo* next = spec.id >= 0 ? pm_->GetFontInfo(spec.id)
                                  : FindOrAddFont(spec.face.c_str(), spec.size, spec.bold, spec.underline, spec.italic);
    // A failed lookup pushes the current font again, so the closing tag's pop stays balanced.
    state_.fonts.push_back(next ? next : Font());
    FontChanged();
  }

  void PushColour(std::uint32_t colour) { state_.colours.push_back(colour); }
  void PopColour() {
    if (!state_.colours.empty()) state_.colours.pop_back();
  }

  // One line from state_.p; a drawing pass stops at the measured end.
  void Line(bool drawing, const wchar_t* measured_end) {
    // The measuring pass updates the line height and the link rects, and the drawing pass only
    // reads them.
    measuring_ = !drawing;
    x_ = rc_.left;
    // The line starts at the current font's height; taller fonts, images, paragraphs and y tags
    // raise it while measuring.
    if (measuring_) line_height_ = FontLineHeight();
    line_first_link_ = link_index_;
    while (true) {
      const wchar_t* p = state_.p;
      if (!*p || (drawing && p >= measured_end)) break;
      if (*p == L'\n') {
        ++state_.p;
        break;
      }
      Step step = Step::kGoOn;
      html::Tag tag;
      if (state_.raw && html::IsRawEnd(p)) {
        state_.raw = false;
        // Skips the four-character raw end marker.
        state_.p = p + 4;
      } else if (wchar_t escaped = state_.raw ? 0 : html::ReadEscape(p)) {
        // A character that does not fit ends the line without advancing, so it starts the next
        // line.
        if (Text(&escaped, 1, drawing) == 0) break;
        state_.p = p + 3;
        step = x_ >= rc_.right ? Step::kEndLine : Step::kGoOn;
      } else if (!state_.raw && html::ReadOpenTag(p, &tag)) {
        step = Open(tag, drawing);
        // A tag that ends the line before itself is not consumed, so the next line starts by
        // reading it again.
        if (step != Step::kEndLineBefore) state_.p = tag.end;
      } else if (!state_.raw && html::ReadCloseTag(p, &tag)) {
        step = Close(tag);
        if (step != Step::kEndLineBefore) state_.p = tag.end;
      } else {
        // In raw mode, tags and escapes are not parsed, and the run length alone decides how far
        // plain text goes.
        const int n = html::RunLength(p, state_.raw);
        const int taken = Text(p, n, drawing);
        state_.p = p + taken;
        // A cut run ends the line, and the rest of the run starts the next one.
        if (taken < n || x_ >= rc_.right) step = Step::kEndLine;
      }
      if (step != Step::kGoOn) break;
      if (x_ >= rc_.right) break;
    }
    if (measuring_) EndLinks();
  }

  // Draws (or measures) up to n characters; returns how many fit. A run
  // that passes the right edge is cut and ends the line.
  int Text(const wchar_t* chars, int n, bool drawing) {
    os::SIZE size{};
    // The whole run is measured first; the cut is searched for only when the run passes the right
    // edge.
    os::GetTextExtentPoint32W(dc_, chars, n, &size);
    int taken = n;
    bool ellipsis = false;
    if (x_ + size.cx > rc_.right) {
      // The first character whose advance passes the right edge.
      int lo = 1;
      int hi = n;
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        os::GetTextExtentPoint32W(dc_, chars, mid, &size);
        if (x_ + size.cx > rc_.right) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      const int overflow = lo;  // characters up to and with the overflowing one
      const bool at_left = x_ <= rc_.left;
      if (style_ & os::DT_END_ELLIPSIS) {
        ellipsis = true;
        // Three characters are given up for the dots. At the left edge at least one character is
        // kept, so the line makes progress.
        taken = std::max(at_left ? 1 : 0, overflow - 3);
      } else {
        // The overflowing character is dropped, except at the left edge, where it is kept so that
        // each line takes at least one character.
        taken = at_left ? overflow : overflow - 1;
        if (style_ & os::DT_WORDBREAK) {
          // The cut moves back to just after the last non-letter. Only ASCII letters count as word
          // characters, and if every kept character is a letter the cut stays where it was.
          for (int i = taken - 1; i >= 0; --i) {
            const wchar_t c = chars[i];
            if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) {
              taken = i + 1;
              break;
            }
          }
        }
      }
      os::GetTextExtentPoint32W(dc_, chars, taken, &size);
      // Taking no characters forces a zero width.
      if (taken == 0) size.cx = 0;
    }
    if (drawing && (taken > 0 || ellipsis)) {
      const int width = rc_.right - rc_.left;
      int x = x_;
      if (!(style_ & os::DT_SINGLELINE)) {
        // Multi-line text is aligned here, each run offset on its own from x_. Single-line text
        // was aligned by DrawHtmlText moving the layout rect.
        if (style_ & os::DT_CENTER) {
          x += (width - size.cx) / 2;
        } else if (style_ & os::DT_RIGHT) {
          x += width - size.cx;
        }
      }
      // Runs are bottom-aligned: the font's cell height plus external leading meets the bottom of
      // the line.
      const int y = line_top_ + line_height_ - tm_.tmHeight - tm_.tmExternalLeading;
      os::SetTextColor(dc_, ArgbToColorRef(Colour()));
      // Selected text is drawn opaque on the background colour DrawHtmlText set, and transparent
      // mode is restored after.
      os::SetBkMode(dc_, state_.selected ? os::OPAQUE : os::TRANSPARENT);
      os::TextOutW(dc_, x, y, chars, taken);
      if (ellipsis) os::TextOutW(dc_, x + size.cx, y, L"...", 3);
      os::SetBkMode(dc_, os::TRANSPARENT);
    }
    x_ += size.cx;
    max_x_ = std::max(max_x_, x_);
    // After an ellipsis, x is pushed to at least the right edge so that the line ends.
    if (ellipsis) x_ = std::max<int>(x_, rc_.right);
    return taken;
  }

  Step Open(const html::Tag& tag, bool drawing) {
    switch (tag.letter) {
      case L'a': {
        const std::wstring target(tag.argument);
        if (measuring_) {
          // The target is written when the link opens; its rect is written when the link closes or
          // the line ends.
          if (link_index_ < links_.capacity && links_.targets) links_.targets[link_index_] = target.c_str();
          link_target_ = target;
          link_open_ = true;
          link_start_ = {x_, line_top_};
        }
        // A caller colour of 0 takes the host's link colour. The hover colour wins when the
        // previous paint's hovered link has this target.
        std::uint32_t colour = colour_ ? colour_ : pm_->GetDefaultLinkFontColor();
        if (hovering_ && hover_target_ == target) colour = pm_->GetDefaultLinkHoverFontColor();
        PushColour(colour);
        PushVariant(&FontInfo::bUnderline);
        return Step::kGoOn;
      }
      case L'b':
        PushVariant(&FontInfo::bBold);
        return Step::kGoOn;
      case L'c':
        PushColour(html::ParseColour(tag.argument));
        return Step::kGoOn;
      case L'f':
        PushFont(html::ParseFontSpec(tag.argument));
        return Step::kGoOn;
      case L'i':
        if (tag.argument.empty()) {
          PushVariant(&FontInfo::bItalic);
          return Step::kGoOn;
        }
        return Image(html::ParseImageSpec(tag.argument), drawing);
      case L'n':
        return (style_ & os::DT_SINGLELINE) ? Step::kGoOn : Step::kEndLine;
      case L'p':
        // A paragraph tag in mid-line ends the line first and is read again at the start of the
        // next line.
        if (x_ > rc_.left) return Step::kEndLineBefore;
        state_.extras.push_back(html::ParseNumber(tag.argument));
        if (measuring_) line_height_ = std::max(line_height_, FontLineHeight());
        return Step::kGoOn;
      case L'r':
        state_.raw = true;
        return Step::kGoOn;
      case L's':
        state_.selected = !state_.selected;
        return Step::kGoOn;
      case L'u':
        PushVariant(&FontInfo::bUnderline);
        return Step::kGoOn;
      case L'x':
        // Repeated moves stay within the rect's reach.
        x_ = std::max(x_ + html::ParseNumber(tag.argument), rc_.left - html::kMaxNumber);
        return x_ >= rc_.right ? Step::kEndLine : Step::kGoOn;
      case L'y':
        // y sets the line height outright, even below the text's height; only the measuring pass
        // uses it.
        if (measuring_) line_height_ = html::ParseNumber(tag.argument);
        return Step::kGoOn;
      default:
        return Step::kGoOn;
    }
  }

  Step Close(const html::Tag& tag) {
    switch (tag.letter) {
      case L'a':
        // The rect runs from the link's start to the current x and down to the bottom of the
        // current font; EndLinks later stretches it to the line bottom.
        if (measuring_ && link_open_) {
          if (link_index_ < links_.capacity && links_.rects) {
            links_.rects[link_index_] = {link_start_.x, link_start_.y, x_,
                                         line_top_ + tm_.tmHeight + tm_.tmExternalLeading};
          }
          // The piece is counted even without a slot, and LinksFilled caps the count.
          ++link_index_;
          link_open_ = false;
        }
        PopColour();
        PopFont();
        return Step::kGoOn;
      case L'b':
      case L'f':
      case L'i':
      case L'u':
        PopFont();
        return Step::kGoOn;
      case L'c':
        PopColour();
        return Step::kGoOn;
      case L'p':
        // As with opening, a closing paragraph tag in mid-line is deferred to the start of the
        // next line.
        if (x_ > rc_.left) return Step::kEndLineBefore;
        if (!state_.extras.empty()) state_.extras.pop_back();
        return Step::kGoOn;
      case L'r':
        state_.raw = false;
        return Step::kGoOn;
      case L's':
        state_.selected = !state_.selected;
        return Step::kGoOn;
      default:
        return Step::kGoOn;
    }
  }

  Step Image(const html::ImageSpec& spec, bool drawing) {
    const ImageInfo* image =
        pm_->GetImageEx(spec.name.c_str(), spec.type.empty() ? nullptr : spec.type.c_str(), 0, false, false);
    if (!image) return Step::kGoOn;
    // The image is a strip of count equal frames, and index picks one: 90 px with count 3 gives 30
    // px frames, and index 2 draws 60..90.
    const int width = image->nX / spec.count;
    const int height = image->nY;
    // An image that would pass the right edge moves to the next line, unless it is first on its
    // line or the text is single-line.
    if (x_ + width > rc_.right && x_ > rc_.left && !(style_ & os::DT_SINGLELINE)) return Step::kEndLineBefore;
    if (drawing) {
      os::RECT dest{x_, line_top_ + line_height_ - height, x_ + width, line_top_ + line_height_};
      // An image shorter than the line is centred vertically; a taller one sits on the line
      // bottom.
      if (height < line_height_) {
        dest.top -= (line_height_ - height) / 2;
        dest.bottom -= (line_height_ - height) / 2;
      }
      const os::RECT source{spec.index * width, 0, (spec.index + 1) * width, height};
      CRenderEngine::DrawImage(dc_, image->hBitmap, dest, dest, source, os::RECT{}, image->bAlpha);
    }
    if (measuring_) line_height_ = std::max(line_height_, height);
    x_ += width;
    max_x_ = std::max(max_x_, x_);
    // Lets DT_CALCRECT cover an image that reaches below the last line's measured height.
    min_bottom_ = std::max(min_bottom_, line_top_ + height);
    return x_ >= rc_.right ? Step::kEndLine : Step::kGoOn;
  }

  // The end of a measured line: an open link gets this line's part and
  // goes on in the next slot; every link rect of the line reaches its
  // bottom.
  void EndLinks() {
    const int bottom = line_top_ + line_height_;
    if (link_open_) {
      if (link_index_ < links_.capacity && links_.rects) {
        // An open link's piece on this line ends at x, capped at the right edge. A new piece
        // starts at the left of the next line, with the same target copied into the next slot.
        links_.rects[link_index_] = {link_start_.x, link_start_.y, std::min<int>(x_, rc_.right), bottom};
      }
      ++link_index_;
      if (link_index_ < links_.capacity && links_.targets) links_.targets[link_index_] = link_target_.c_str();
      link_start_ = {rc_.left, bottom};
    }
    for (int i = line_first_link_; links_.rects && i < std::min(link_index_, links_.capacity); ++i) {
      // Every link piece recorded on this line is stretched down to the line bottom, so each
      // covers the full line height.
      links_.rects[i].bottom = bottom;
    }
  }

  os::HDC dc_;
  IRenderHostUI* pm_;
  const os::RECT rc_;
  const std::uint32_t colour_;
  LinkSlots links_;
  const unsigned style_;
  FontInfo* const base_font_;
  bool hovering_ = false;
  std::wstring hover_target_;

  MarkupState state_;
  os::TEXTMETRICW tm_{};
  bool measuring_ = true;
  int x_ = 0;
  int line_top_ = 0;
  int line_height_ = 0;
  // With no line laid out, Bounds gives a zero-height rect at the top.
  int last_top_ = rc_.top;
  int last_height_ = 0;
  int max_x_ = rc_.left;
  int min_bottom_ = rc_.top;
  // Each layout starts its free-id search at kFirstOwnFontId.
  int next_font_id_ = kFirstOwnFontId;

  bool link_open_ = false;
  std::wstring link_target_;
  os::POINT link_start_{};
  int link_index_ = 0;
  int line_first_link_ = 0;
};

}  // namespace

void CRenderEngine::DrawHtmlText(os::HDC dc, IRenderHostUI* manager, os::RECT& rect, const wchar_t* text,
                                 std::uint32_t colour, os::RECT* links, CUIString* targets, int& link_count, int font,
                                 unsigned style) {
  // link_count carries the slot capacity in and the filled count out; it is zeroed first so that
  // early returns report none.
  const int capacity = link_count;
  link_count = 0;
  // An empty or inverted rect draws nothing, and with DT_CALCRECT the rect is left as given.
  if (!text || !manager || rect.right <= rect.left || rect.bottom <= rect.top) return;
  const bool measure_only = (style & os::DT_CALCRECT) != 0;
  os::RECT layout = rect;
  // Aligned text is first measured by a recursive DT_CALCRECT call without link slots, and the
  // layout rect is then shifted by the result.
  if (!measure_only && (style & (os::DT_CENTER | os::DT_RIGHT | os::DT_VCENTER | os::DT_BOTTOM))) {
    // Multi-line text is measured at its own width, so wrapped lines count.
    const bool single = (style & os::DT_SINGLELINE) != 0;
    // kMeasureHeight keeps any line from being cut by the bottom. Width 200, a measured bottom of
    // 60 and a 100-high rect with VCENTER give top += 50 - 30 = 20.
    os::RECT measured{0, 0, single ? kMeasureWidth : rect.right - rect.left, kMeasureHeight};
    int none = 0;
    DrawHtmlText(dc, manager, measured, text, colour, nullptr, nullptr, none, font, style | os::DT_CALCRECT);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (single && (style & os::DT_CENTER)) {
      // A 200-wide rect with 80 of text gives left += 100 - 40 = 60.
      layout.left += width / 2 - measured.right / 2;
    } else if (single && (style & os::DT_RIGHT)) {
      layout.left = layout.right - measured.right;
    }
    if (style & os::DT_VCENTER) {
      layout.top += height / 2 - measured.bottom / 2;
    } else if (style & os::DT_BOTTOM) {
      layout.top = layout.bottom - measured.bottom;
    }
  }

  CRenderClip clip;
  // The clip uses the original rect, so text shifted past it is cut; a measure-only call sets no
  // clip.
  if (!measure_only) CRenderClip::GenerateClip(dc, rect, clip);
  const os::HGDIOBJ old_font = os::SelectObject(dc, manager->GetFont(font));
  const int old_mode = os::SetBkMode(dc, os::TRANSPARENT);
  const os::COLORREF old_text = os::SetTextColor(dc, ArgbToColorRef(colour));
  // The background colour is the selected-text colour, used whenever a run draws opaque.
  const os::COLORREF old_back = os::SetBkColor(dc, ArgbToColorRef(manager->GetDefaultSelectedBkColor()));

  HtmlLayout html(dc, manager, layout, colour, LinkSlots{links, targets, capacity}, font, style);
  html.Run(text);
  link_count = html.LinksFilled();
  if (measure_only) rect = html.Bounds();

  // The DC state is restored in reverse order; the clip's destructor restores the previous clip
  // when the function returns.
  os::SetBkColor(dc, old_back);
  os::SetTextColor(dc, old_text);
  os::SetBkMode(dc, old_mode);
  os::SelectObject(dc, old_font);
}

}  // namespace DuiLib
