/*
 * Turns a WinToastTemplate into edits of the notification service's starting XML for its template
 * type, with the running OS version deciding which features get written. composeToastXml runs the
 * steps in a fixed order: binding template, text lines, then, on versions with major above 6,
 * attribution, action buttons, audio, duration and scenario, and last the main and hero images.
 * Each helper returns the first failing HRESULT, and composeToastXml stops there, leaving the
 * document partly edited. The system-sound table is built once, on first use.
 */
#include "toast/win_toast_template.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <string_view>
#include <unordered_map>

namespace WinToastLib {
namespace {

using os::Failed;
using os::HRESULT;
using os::S_OK;
using os::XmlDocument;
using os::XmlNodePtr;

// Builds at or above this number get the circle crop hint on the main image and the hero image
// element.
constexpr std::uint32_t kHeroImageMinBuild = 14393;

// Lines per template type: the 01 types get one, the 04 types three, and every other value two, so
// ImageAndText02 and Text03 both get two empty lines.
std::size_t LinesOf(std::int32_t type) {
  switch (type) {
    case WinToastTemplate::ImageAndText01:
    case WinToastTemplate::Text01:
      return 1;
    case WinToastTemplate::ImageAndText04:
    case WinToastTemplate::Text04:
      return 3;
    default:
      return 2;
  }
}

bool IsModern(const OsVersion& v) { return v.major > 6; }
bool HasHeroSupport(const OsVersion& v) { return v.build >= kHeroImageMinBuild; }
bool HasImage(const WinToastTemplate& t) { return t.templateType < WinToastTemplate::Text01; }

// A null node gives E_POINTER, so a missing attribute returned by GetNamedItem surfaces as a
// failure here; callers use this to give an attribute node its text.
HRESULT AppendText(const XmlDocument& doc, std::wstring_view text, const XmlNodePtr& node) {
  if (!node) return os::E_POINTER;
  return node->AppendChild(doc.CreateTextNode(text));
}

// The attribute starts with no text; callers fill it afterwards through AppendText on the node
// that GetNamedItem finds.
HRESULT AddEmptyAttribute(const XmlDocument& doc, std::wstring_view name, const XmlNodePtr& element) {
  XmlNodePtr attr;
  if (HRESULT hr = doc.CreateAttribute(name, &attr); Failed(hr)) return hr;
  return element->SetNamedItem(attr);
}

HRESULT AppendElement(const XmlDocument& doc, std::wstring_view parent_tag, std::wstring_view name,
                      const std::vector<std::wstring>& attribute_names) {
  XmlNodePtr parent, element;
  if (HRESULT hr = doc.ElementByTagName(parent_tag, 0, &parent); Failed(hr)) return hr;
  if (HRESULT hr = doc.CreateElement(name, &element); Failed(hr)) return hr;
  if (HRESULT hr = parent->AppendChild(element); Failed(hr)) return hr;
  for (const auto& attr : attribute_names) {
    if (HRESULT hr = AddEmptyAttribute(doc, attr, element); Failed(hr)) return hr;
  }
  return S_OK;
}

HRESULT SetTextLine(const XmlDocument& doc, std::wstring_view text, std::size_t position) {
  XmlNodePtr element;
  if (HRESULT hr = doc.ElementByTagName(L"text", position, &element); Failed(hr)) return hr;
  return AppendText(doc, text, element);
}

HRESULT SetAttributeOfFirst(const XmlDocument& doc, std::wstring_view tag, std::wstring_view name,
                            std::wstring_view value) {
  XmlNodePtr element;
  if (HRESULT hr = doc.ElementByTagName(tag, 0, &element); Failed(hr)) return hr;
  return element->SetAttribute(name, value);
}

// The appended element's result is not checked. The scan finds the first text element that carries
// a placement attribute, gives that attribute the text attribution, and writes the line at the
// same index. For a two-line template whose starting texts carry no placement, that is index 2. If
// no element has placement, nothing is written and S_OK comes back.
HRESULT SetAttribution(const XmlDocument& doc, const std::wstring& text) {
  (void)AppendElement(doc, L"binding", L"text", {L"placement"});
  const auto texts = doc.GetElementsByTagName(L"text");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    XmlNodePtr placement = texts[i]->GetNamedItem(L"placement");
    if (!placement) continue;
    if (HRESULT hr = AppendText(doc, L"attribution", placement); Failed(hr)) return hr;
    return SetTextLine(doc, text, i);
  }
  return S_OK;
}

// The first button also switches the toast to ToastGeneric, sets its duration to long and creates
// the actions element; later buttons only append. arguments holds the index as decimal text, so
// labels {"Yes","No"} give "0" and "1".
HRESULT AddActionButton(const XmlDocument& doc, const std::wstring& label, std::size_t index) {
  if (doc.GetElementsByTagName(L"actions").empty()) {
    XmlNodePtr toast, actions;
    if (HRESULT hr = doc.ElementByTagName(L"toast", 0, &toast); Failed(hr)) return hr;
    if (HRESULT hr = toast->SetAttribute(L"template", L"ToastGeneric"); Failed(hr)) return hr;
    if (HRESULT hr = toast->SetAttribute(L"duration", L"long"); Failed(hr)) return hr;
    if (HRESULT hr = doc.CreateElement(L"actions", &actions); Failed(hr)) return hr;
    if (HRESULT hr = toast->AppendChild(actions); Failed(hr)) return hr;
  }
  XmlNodePtr action, actions;
  if (HRESULT hr = doc.CreateElement(L"action", &action); Failed(hr)) return hr;
  if (HRESULT hr = action->SetAttribute(L"content", label); Failed(hr)) return hr;
  if (HRESULT hr = action->SetAttribute(L"arguments", std::to_wstring(index)); Failed(hr)) return hr;
  if (HRESULT hr = doc.ElementByTagName(L"actions", 0, &actions); Failed(hr)) return hr;
  return actions->AppendChild(action);
}

// Creates only the attributes the template needs, then fills them. Because audioMode holds a
// single value, at most one of loop and silent is written; a path with Looping gives src set to
// the path and loop set to true. If appending the element fails, the lookup below reports it.
HRESULT SetAudioElement(const XmlDocument& doc, const WinToastTemplate& t) {
  std::vector<std::wstring> names;
  if (!t.audioPath.empty()) names.push_back(L"src");
  if (t.audioMode == WinToastTemplate::AudioMode::Looping) names.push_back(L"loop");
  if (t.audioMode == WinToastTemplate::AudioMode::Silent) names.push_back(L"silent");
  (void)AppendElement(doc, L"toast", L"audio", names);
  XmlNodePtr audio;
  if (HRESULT hr = doc.ElementByTagName(L"audio", 0, &audio); Failed(hr)) return hr;
  if (!t.audioPath.empty()) {
    if (HRESULT hr = AppendText(doc, t.audioPath, audio->GetNamedItem(L"src")); Failed(hr)) return hr;
  }
  if (t.audioMode == WinToastTemplate::AudioMode::Silent) {
    return AppendText(doc, L"true", audio->GetNamedItem(L"silent"));
  }
  if (t.audioMode == WinToastTemplate::AudioMode::Looping) {
    return AppendText(doc, L"true", audio->GetNamedItem(L"loop"));
  }
  return S_OK;
}

// The main image. An empty image path leaves the template's image element
// as the service gave it: "file:///" alone names no file.
HRESULT SetImage(const XmlDocument& doc, const WinToastTemplate& t, const OsVersion& version) {
  // The limit counts the 8-character prefix and the terminator, so an imagePath of 251 characters
  // passes (8 + 251 + 1 = 260) and one of 252 fails. The check runs before the empty-path test.
  const std::wstring source = L"file:///" + t.imagePath;
  if (source.size() + 1 > kMaxImageSourceChars) return os::HResultFromWin32(os::ERROR_INSUFFICIENT_BUFFER);
  if (t.imagePath.empty()) return S_OK;
  XmlNodePtr image;
  if (HRESULT hr = doc.ElementByTagName(L"image", 0, &image); Failed(hr)) return hr;
  const bool circle = t.cropHint == WinToastTemplate::CropHint::Circle;
  // A hero path or a circle crop moves the main image to the app-logo slot, even on builds too old
  // to get the hero element or the crop hint.
  if (!t.heroImagePath.empty() || circle) {
    if (HRESULT hr = image->SetAttribute(L"placement", L"appLogoOverride"); Failed(hr)) return hr;
    if (circle && HasHeroSupport(version)) {
      if (HRESULT hr = image->SetAttribute(L"hint-crop", L"circle"); Failed(hr)) return hr;
    }
  }
  XmlNodePtr src = image->GetNamedItem(L"src");
  if (!src) {
    if (HRESULT hr = AddEmptyAttribute(doc, L"src", image); Failed(hr)) return hr;
    src = image->GetNamedItem(L"src");
  }
  return AppendText(doc, source, src);
}

HRESULT AddHeroImage(const XmlDocument& doc, const WinToastTemplate& t) {
  XmlNodePtr binding, image;
  if (HRESULT hr = doc.ElementByTagName(L"binding", 0, &binding); Failed(hr)) return hr;
  if (HRESULT hr = doc.CreateElement(L"image", &image); Failed(hr)) return hr;
  if (!t.heroInline) {
    if (HRESULT hr = image->SetAttribute(L"placement", L"hero"); Failed(hr)) return hr;
  }
  if (HRESULT hr = image->SetAttribute(L"src", t.heroImagePath); Failed(hr)) return hr;
  return binding->AppendChild(image);
}

}  // namespace

WinToastTemplate::WinToastTemplate(std::int32_t type) : texts(LinesOf(type)), templateType(type) {}

void WinToastTemplate::setLine(std::size_t position, std::wstring text) {
  if (position < texts.size()) texts[position] = std::move(text);
}

// The table is initialized once, even with concurrent first calls. Values 0–4 are the five plain
// sounds, 5 is Looping.Alarm, 6–14 are Alarm2 to Alarm10, 15 is Looping.Call and 16–25 are Call1
// to Call10.
std::wstring WinToastTemplate::systemSoundPath(std::int32_t value) {
  static const std::unordered_map<std::int32_t, std::wstring> kSounds = [] {
    std::unordered_map<std::int32_t, std::wstring> m;
    const wchar_t* const base[] = {L"Default", L"IM", L"Mail", L"Reminder", L"SMS"};
    std::int32_t v = 0;
    for (const wchar_t* name : base) m[v++] = fmt::format(L"ms-winsoundevent:Notification.{}", name);
    m[v++] = L"ms-winsoundevent:Notification.Looping.Alarm";
    for (int i = 2; i <= 10; ++i) m[v++] = fmt::format(L"ms-winsoundevent:Notification.Looping.Alarm{}", i);
    m[v++] = L"ms-winsoundevent:Notification.Looping.Call";
    for (int i = 1; i <= 10; ++i) m[v++] = fmt::format(L"ms-winsoundevent:Notification.Looping.Call{}", i);
    return m;
  }();
  const auto it = kSounds.find(value);
  return it == kSounds.end() ? std::wstring() : it->second;
}

void WinToastTemplate::setSystemSound(std::int32_t value) {
  std::wstring sound = systemSoundPath(value);
  if (!sound.empty()) audioPath = std::move(sound);
}

// A ToastGeneric binding is chosen for an image template with a hero path, or for any template
// with a circle crop, text-only ones included.
HRESULT composeToastXml(XmlDocument& doc, const WinToastTemplate& t, const OsVersion& version) {
  const bool generic_binding =
      (HasImage(t) && !t.heroImagePath.empty()) || t.cropHint == WinToastTemplate::CropHint::Circle;
  if (generic_binding) {
    if (HRESULT hr = SetAttributeOfFirst(doc, L"binding", L"template", L"ToastGeneric"); Failed(hr)) return hr;
  }
  for (std::size_t i = 0; i < t.texts.size(); ++i) {
    if (HRESULT hr = SetTextLine(doc, t.texts[i], i); Failed(hr)) return hr;
  }
  if (IsModern(version)) {
    if (!t.attributionText.empty()) {
      if (HRESULT hr = SetAttribution(doc, t.attributionText); Failed(hr)) return hr;
    }
    for (std::size_t i = 0; i < t.actionLabels.size(); ++i) {
      if (HRESULT hr = AddActionButton(doc, t.actionLabels[i], i); Failed(hr)) return hr;
    }
    if (!t.audioPath.empty() || t.audioMode != WinToastTemplate::AudioMode::Normal) {
      if (HRESULT hr = SetAudioElement(doc, t); Failed(hr)) return hr;
    }
    // This runs after the action buttons, so an explicit Short replaces the long duration they
    // set, while Unset keeps it.
    if (t.duration != WinToastTemplate::ToastDuration::Unset) {
      const wchar_t* value = t.duration == WinToastTemplate::ToastDuration::Short ? L"short" : L"long";
      if (HRESULT hr = SetAttributeOfFirst(doc, L"toast", L"duration", value); Failed(hr)) return hr;
    }
    if (HRESULT hr = SetAttributeOfFirst(doc, L"toast", L"scenario", t.scenario); Failed(hr)) return hr;
  }
  // Images come last. The hero image needs both a supporting build and a non-empty path; otherwise
  // it is left out with no error.
  if (HasImage(t)) {
    if (HRESULT hr = SetImage(doc, t, version); Failed(hr)) return hr;
    if (HasHeroSupport(version) && !t.heroImagePath.empty()) {
      if (HRESULT hr = AddHeroImage(doc, t); Failed(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace WinToastLib
