// Messages, notifications, records and flag values of the rich-edit text
// services, with the platform's names and values; only those the rich edit
// control sends, reads or is sent.
#pragma once
#include <cstdint>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/controls/nmhdr.h"
#include "os/gui/raster/gdi_types.h"

namespace os {

// Edit styles beyond those of the single-line edit.
inline constexpr DWORD ES_MULTILINE = 0x0004;
// These share one DWORD style word with the edit styles and with WS_HSCROLL and WS_VSCROLL, so
// each is a distinct bit.
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
// With ES_DISABLENOSCROLL the platform shows scroll bars disabled (ESB_DISABLE_BOTH) instead of
// hiding them.
inline constexpr DWORD ES_DISABLENOSCROLL = 0x2000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;

// Window messages the text services take.
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;

// Scroll-bar kinds and requests.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_BOTH = 3;
inline constexpr WORD SB_LINEUP = 0;
// The line, page and end requests share their values across axes: SB_LINEUP and SB_LINELEFT are
// both 0, and the message (WM_VSCROLL or WM_HSCROLL) tells which axis.
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr UINT ESB_ENABLE_BOTH = 0;
inline constexpr UINT ESB_DISABLE_BOTH = 3;

// Rich-edit messages.
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
// Values below 0x0400 (WM_USER) are plain edit messages, and those from 0x0400 up are rich-edit
// ones.
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_CANUNDO = 0x00C6;
inline constexpr UINT EM_UNDO = 0x00C7;
inline constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
inline constexpr UINT EM_EXGETSEL = 0x0434;
inline constexpr UINT EM_EXSETSEL = 0x0437;
inline constexpr UINT EM_GETEVENTMASK = 0x043B;
inline constexpr UINT EM_REQUESTRESIZE = 0x0441;
inline constexpr UINT EM_SELECTIONTYPE = 0x0442;
inline constexpr UINT EM_SETEVENTMASK = 0x0445;
inline constexpr UINT EM_REDO = 0x0454;
inline constexpr UINT EM_CANREDO = 0x0455;
inline constexpr UINT EM_AUTOURLDETECT = 0x045B;
inline constexpr UINT EM_GETTEXTEX = 0x045E;
inline constexpr UINT EM_GETTEXTLENGTHEX = 0x045F;
inline constexpr UINT EM_SETLANGOPTIONS = 0x0478;
inline constexpr UINT EM_GETLANGOPTIONS = 0x0479;
// The scroll position travels as a POINT in pixels from the top-left of the whole text.
inline constexpr UINT EM_GETSCROLLPOS = 0x04DD;
inline constexpr UINT EM_SETSCROLLPOS = 0x04DE;

// Notification codes (TxNotify, and WM_NOTIFY of the control's window).
inline constexpr UINT EN_MSGFILTER = 0x0700;
// With the platform's rule, EN_REQUESTRESIZE is sent only while ENM_REQUESTRESIZE is in the event
// mask.
inline constexpr UINT EN_REQUESTRESIZE = 0x0701;
inline constexpr UINT EN_SELCHANGE = 0x0702;
inline constexpr UINT EN_DROPFILES = 0x0703;
inline constexpr UINT EN_PROTECTED = 0x0704;
inline constexpr UINT EN_STOPNOUNDO = 0x0706;
inline constexpr UINT EN_SAVECLIPBOARD = 0x0708;
inline constexpr UINT EN_OLEOPFAILED = 0x0709;
inline constexpr UINT EN_OBJECTPOSITIONS = 0x070A;
inline constexpr UINT EN_LINK = 0x070B;
inline constexpr UINT EN_DRAGDROPDONE = 0x070C;

// Event mask bits (EM_SETEVENTMASK).
inline constexpr DWORD ENM_CHANGE = 0x00000001;
inline constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
inline constexpr DWORD ENM_DROPFILES = 0x00100000;
inline constexpr DWORD ENM_LINK = 0x04000000;

// EM_GETTEXTLENGTHEX and EM_GETTEXTEX flags; code page 1200 is wide text.
inline constexpr DWORD GTL_DEFAULT = 0;
// USECRLF counts or writes each paragraph mark as a CR LF pair, so a text of two paragraphs grows
// by one character per mark.
inline constexpr DWORD GTL_USECRLF = 1;
inline constexpr DWORD GT_DEFAULT = 0;
inline constexpr DWORD GT_USECRLF = 1;
inline constexpr UINT CP_WIDE_TEXT = 1200;

// EM_SELECTIONTYPE.
inline constexpr WORD SEL_EMPTY = 0x0000;
inline constexpr WORD SEL_TEXT = 0x0001;
inline constexpr WORD SEL_MULTICHAR = 0x0004;

// Character positions; cpMin is the anchor side and cpMax the end, in the platform's order.
struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;
};

struct GETTEXTEX {
  DWORD cb = 0;  // bytes at two per character, as the platform counts wide text
  DWORD flags = GT_DEFAULT;
  UINT codepage = CP_WIDE_TEXT;
  const char* lpDefaultChar = nullptr;
  BOOL* lpUsedDefChar = nullptr;
};

struct GETTEXTLENGTHEX {
  DWORD flags = GTL_DEFAULT;
  UINT codepage = CP_WIDE_TEXT;
};

// rc is the size the content asks for, in the control's client coordinates.
struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc{};
};

struct ENLINK {
  NMHDR nmhdr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

// Character format (the fields the text services read; the platform's
// record is 116 bytes with two-byte characters, and cbSize keeps that).
inline constexpr DWORD CFM_BOLD = 0x00000001;
inline constexpr DWORD CFM_ITALIC = 0x00000002;
inline constexpr DWORD CFM_UNDERLINE = 0x00000004;
inline constexpr DWORD CFM_CHARSET = 0x08000000;
inline constexpr DWORD CFM_OFFSET = 0x10000000;
inline constexpr DWORD CFM_FACE = 0x20000000;
inline constexpr DWORD CFM_COLOR = 0x40000000;
inline constexpr DWORD CFM_SIZE = 0x80000000;
// Each effect bit equals its mask bit, so dwMask & dwEffects picks the effects that are set.
// CFE_AUTOCOLOR shares its value with CFM_COLOR, since the two words are separate fields.
inline constexpr DWORD CFE_BOLD = 0x00000001;
inline constexpr DWORD CFE_ITALIC = 0x00000002;
inline constexpr DWORD CFE_UNDERLINE = 0x00000004;
inline constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

struct CHARFORMAT2W {
  UINT cbSize = 116;
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  // A twip is 1/20 point, so at 96 pixels per inch one pixel is 15 twips: 12 pt is 240 twips,
  // which is 16 pixels.
  LONG yHeight = 0;  // twips
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  // The face name is null-terminated within LF_FACESIZE wide characters.
  wchar_t szFaceName[LF_FACESIZE] = {};
  WORD wWeight = 0;
  SHORT sSpacing = 0;
  COLORREF crBackColor = 0;
  DWORD lcid = 0;
  DWORD dwCookie = 0;
  SHORT sStyle = 0;
  WORD wKerning = 0;
  BYTE bUnderlineType = 0;
  BYTE bAnimation = 0;
  BYTE bRevAuthor = 0;
  BYTE bUnderlineColor = 0;
};

// Paragraph format (188 bytes on the platform).
inline constexpr DWORD PFM_ALL = 0x8001003F;
inline constexpr WORD PFA_LEFT = 1;
inline constexpr WORD PFA_RIGHT = 2;
inline constexpr WORD PFA_CENTER = 3;
// This bounds rgxTabs, so cTabCount must lie from 0 to 32.
inline constexpr int MAX_TAB_STOPS = 32;

struct PARAFORMAT2 {
  UINT cbSize = 188;
  DWORD dwMask = 0;
  WORD wNumbering = 0;
  WORD wEffects = 0;
  LONG dxStartIndent = 0;
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;
  WORD wAlignment = 0;
  SHORT cTabCount = 0;
  LONG rgxTabs[MAX_TAB_STOPS] = {};
  LONG dySpaceBefore = 0;
  LONG dySpaceAfter = 0;
  LONG dyLineSpacing = 0;
  SHORT sStyle = 0;
  BYTE bLineSpacingRule = 0;
  BYTE bOutlineLevel = 0;
  WORD wShadingWeight = 0;
  WORD wShadingStyle = 0;
  WORD wNumberingStart = 0;
  WORD wNumberingStyle = 0;
  WORD wNumberingTab = 0;
  WORD wBorderSpace = 0;
  WORD wBorderWidth = 0;
  WORD wBorders = 0;
};

// Property bits the host answers (TxGetPropertyBits) and announces
// (OnTxPropertyBitsChange).
inline constexpr DWORD TXTBIT_RICHTEXT = 0x1;
inline constexpr DWORD TXTBIT_MULTILINE = 0x2;
inline constexpr DWORD TXTBIT_READONLY = 0x4;
inline constexpr DWORD TXTBIT_SHOWACCELERATOR = 0x8;
inline constexpr DWORD TXTBIT_USEPASSWORD = 0x10;
inline constexpr DWORD TXTBIT_HIDESELECTION = 0x20;
inline constexpr DWORD TXTBIT_SAVESELECTION = 0x40;
inline constexpr DWORD TXTBIT_AUTOWORDSEL = 0x80;
inline constexpr DWORD TXTBIT_VERTICAL = 0x100;
inline constexpr DWORD TXTBIT_SELBARCHANGE = 0x200;
inline constexpr DWORD TXTBIT_WORDWRAP = 0x400;
inline constexpr DWORD TXTBIT_ALLOWBEEP = 0x800;
inline constexpr DWORD TXTBIT_DISABLEDRAG = 0x1000;
inline constexpr DWORD TXTBIT_VIEWINSETCHANGE = 0x2000;
inline constexpr DWORD TXTBIT_BACKSTYLECHANGE = 0x4000;
inline constexpr DWORD TXTBIT_MAXLENGTHCHANGE = 0x8000;
inline constexpr DWORD TXTBIT_SCROLLBARCHANGE = 0x10000;
inline constexpr DWORD TXTBIT_CHARFORMATCHANGE = 0x20000;
inline constexpr DWORD TXTBIT_PARAFORMATCHANGE = 0x40000;
inline constexpr DWORD TXTBIT_EXTENTCHANGE = 0x80000;
inline constexpr DWORD TXTBIT_CLIENTRECTCHANGE = 0x100000;

// A transparent back style leaves the host's background unpainted under the text.
enum TXTBACKSTYLE { TXTBACK_TRANSPARENT = 0, TXTBACK_OPAQUE = 1 };
inline constexpr DWORD TXTNS_FITTOCONTENT = 1;
inline constexpr LONG TXTVIEW_ACTIVE = 0;
// The view argument of the platform's draw and hit-test calls: ACTIVE draws the in-place view.
inline constexpr LONG TXTVIEW_INACTIVE = -1;
inline constexpr DWORD DVASPECT_CONTENT = 1;

// GetSysColor index of window text.
inline constexpr int COLOR_WINDOWTEXT = 8;

}  // namespace os
