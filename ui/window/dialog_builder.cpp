/*
 * Reads a skin layout from XML text, a file or a module resource into the markup, then walks it
 * twice. ConfigureManager hands the root's resource children and Window attributes to the paint
 * manager. Parse then recurses through the other elements: it creates each control, nests it under
 * its parent, and applies default then own attributes. Include elements start a fresh builder for
 * each pass, which builds into the same parent and manager. Every build on a thread shares the
 * thread-local depth and pass counters, and each counts itself there before reading its root.
 */
#include "ui/window/dialog_builder.h"

#include <cwchar>

#include "os/kernel/resources.h"
#include "ui/base/attribute_values.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"
#include "ui/render/resource_manager.h"
#include "ui/window/control_factory.h"
#include "ui/window/tree_node_link.h"

namespace DuiLib {
namespace {

// Builds running on this thread, the outermost first.
thread_local int g_build_depth = 0;
// Include passes granted since the outermost build on this thread began; only TakeIncludePasses
// raises it.
thread_local int g_include_passes = 0;

// Case-insensitive name match, used for every element name and most attribute names.
bool Is(const wchar_t* a, const wchar_t* b) { return CUIString(a).CompareNoCase(b) == 0; }
// Reads the leading digits in base 10 and ignores what follows: "12px" gives 12, and text without
// digits gives 0.
int Decimal(const wchar_t* v) { return static_cast<int>(std::wcstol(v, nullptr, 10)); }
std::uint32_t Hex(const wchar_t* v) {
  // An optional '#' prefix is skipped, so "#FF0000" and "FF0000" both give 0xFF0000.
  if (*v == L'#') ++v;
  return static_cast<std::uint32_t>(std::wcstoul(v, nullptr, 16));
}

// These are the elements ConfigureManager consumes; Parse skips them at every depth, so they never
// become controls.
bool IsResourceElement(const wchar_t* name) {
  return Is(name, L"Image") || Is(name, L"Font") || Is(name, L"Default") || Is(name, L"Style") || Is(name, L"Import");
}

void AddImageElement(CMarkupNode& node, CPaintManagerUI* manager) {
  const wchar_t *name = nullptr, *type = nullptr;
  std::uint32_t mask = 0;
  bool shared = false;
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    const wchar_t* n = node.GetAttributeName(i);
    const wchar_t* v = node.GetAttributeValue(i);
    if (Is(n, L"name"))
      name = v;
    else if (Is(n, L"restype"))
      type = v;
    else if (Is(n, L"mask"))
      mask = Hex(v);
    else if (Is(n, L"shared"))
      shared = IsTrueValue(v);
  }
  // An Image without a name is ignored; restype may stay null and mask defaults to 0.
  if (name) manager->AddImage(name, type, mask, false, false, shared);
}

void AddFontElement(CMarkupNode& node, CPaintManagerUI* manager) {
  // Font defaults are size 12 and an empty face; id -1 marks a font that never gave an id.
  int id = -1, size = 12;
  const wchar_t* face = L"";
  bool bold = false, underline = false, italic = false, is_default = false, shared = false;
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    const wchar_t* n = node.GetAttributeName(i);
    const wchar_t* v = node.GetAttributeValue(i);
    if (Is(n, L"id"))
      id = Decimal(v);
    else if (Is(n, L"name"))
      face = v;
    else if (Is(n, L"size"))
      size = Decimal(v);
    else if (Is(n, L"bold"))
      bold = IsTrueValue(v);
    else if (Is(n, L"underline"))
      underline = IsTrueValue(v);
    else if (Is(n, L"italic"))
      italic = IsTrueValue(v);
    else if (Is(n, L"default"))
      is_default = IsTrueValue(v);
    else if (Is(n, L"shared"))
      shared = IsTrueValue(v);
  }
  // A missing or negative id drops the whole element, including its default flag.
  if (id < 0) return;
  manager->AddFont(id, face, size, bold, underline, italic, shared);
  // The default font is set in addition to registering the font under its id.
  if (is_default) manager->SetDefaultFont(face, size, bold, underline, italic, shared);
}

// Default and Style: a name, a value and the shared flag.
template <typename Add>
void AddNamedList(CMarkupNode& node, Add add) {
  // A missing value becomes the empty string; a missing name skips the entry.
  const wchar_t *name = nullptr, *value = L"";
  bool shared = false;
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    const wchar_t* n = node.GetAttributeName(i);
    const wchar_t* v = node.GetAttributeValue(i);
    if (Is(n, L"name"))
      name = v;
    else if (Is(n, L"value"))
      value = v;
    else if (Is(n, L"shared"))
      shared = IsTrueValue(v);
  }
  if (name) add(name, value, shared);
}

}  // namespace

// ---- Nesting bound ----------------------------------------------------------------

CDialogBuilder::NestedBuild::NestedBuild() {
  // Only the outermost build resets the pass budget, so passes taken by nested builds all count
  // against the same kMaxIncludePasses.
  if (g_build_depth == 0) g_include_passes = 0;
  ++g_build_depth;
  // Depth is counted even when the build is refused, and the destructor undoes it either way; with
  // kMaxBuildDepth 16 the 17th nested build is refused.
  entered_ = g_build_depth <= kMaxBuildDepth;
}

CDialogBuilder::NestedBuild::~NestedBuild() { --g_build_depth; }

int CDialogBuilder::NestedBuild::TakeIncludePasses(int wanted) {
  // Grants what is left of the budget and never less than zero: with 998 passes used, wanting 5
  // grants 2, and a negative count grants 0.
  const int granted = std::max(0, std::min(wanted, kMaxIncludePasses - g_include_passes));
  g_include_passes += granted;
  return granted;
}

// ---- Loading ------------------------------------------------------------------------

CControlUI* CDialogBuilder::Create(STRINGorID xml, const wchar_t* type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  // A text source is first looked up among the registered XML paths and replaced by its path when
  // found.
  if (!xml.IsId()) {
    const wchar_t* text = xml.Text();
    if (!text) return nullptr;
    if (text[0] != L'<') {
      if (const wchar_t* path = CResourceManager::GetInstance()->GetXmlPath(text)) text = path;
    }
    // The '<' test runs again on the looked-up path, so a registered value that is itself XML text
    // is parsed directly.
    const bool loaded = text[0] == L'<' ? xml_.Load(text) : xml_.LoadFromFile(text);
    if (!loaded) return nullptr;
  } else {
    const os::HMODULE instance = CPaintManagerUI::GetResourceInstance();
    // A null type is passed on as the empty type name.
    const os::HRSRC resource = os::FindResourceW(instance, os::ResourceName(xml.Id()), type ? type : L"");
    if (!resource) return nullptr;
    const os::HRSRCDATA loaded = os::LoadResource(instance, resource);
    // Each failing step (find, load, lock, parse) returns null before any control is built.
    const void* bytes = loaded ? os::LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    if (!xml_.LoadFromMem(static_cast<const std::uint8_t*>(bytes), os::SizeofResource(instance, resource))) {
      return nullptr;
    }
    // Remembering the type makes this builder's Include elements read their sources as resource
    // ids of the same type.
    type_ = type;
  }
  return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
  // Counted before anything else, so a too-deep include chain returns null without touching the
  // manager.
  NestedBuild nested;
  if (!nested.Entered()) return nullptr;
  // Kept for CreateElement and for the builders that Include starts.
  callback_ = callback;
  CMarkupNode root = xml_.GetRoot();
  if (!root.IsValid()) return nullptr;
  // Resources and window attributes go in before any control exists, so default attribute lists
  // and styles are in place when Parse applies them.
  if (manager) ConfigureManager(root, manager);
  // The root element is only a holder: Parse builds its children, never the root itself.
  return Parse(&root, parent, manager);
}

// ---- The manager's resources and window attributes ------------------------------------

void CDialogBuilder::ConfigureManager(CMarkupNode& root, CPaintManagerUI* manager) {
  // Only the root's direct children are read here; resource elements deeper in the tree are
  // skipped by Parse and never reach the manager.
  for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    const wchar_t* name = node.GetName();
    if (Is(name, L"Image")) {
      AddImageElement(node, manager);
    } else if (Is(name, L"Font")) {
      AddFontElement(node, manager);
    } else if (Is(name, L"Default")) {
      AddNamedList(node, [manager](const wchar_t* n, const wchar_t* v, bool shared) {
        manager->AddDefaultAttributeList(n, v, shared);
      });
    } else if (Is(name, L"Style")) {
      AddNamedList(node,
                   [manager](const wchar_t* n, const wchar_t* v, bool shared) { manager->AddStyle(n, v, shared); });
    } else if (Is(name, L"Import")) {
      // Every fontfile attribute on one Import element is imported, in attribute order.
      for (int i = 0; i < node.GetAttributeCount(); ++i) {
        if (Is(node.GetAttributeName(i), L"fontfile")) manager->ImportFontFile(node.GetAttributeValue(i));
      }
    }
  }
  // Window attributes need both a root named Window and a manager already bound to a window.
  if (Is(root.GetName(), L"Window") && manager->GetPaintWindow()) ApplyWindowAttributes(root, manager);
}

// ---- The control tree -------------------------------------------------------------------

CControlUI* CDialogBuilder::CreateElement(const wchar_t* name, CPaintManagerUI* /*manager*/) {
  CUIString class_name;
  // An element "Button" is looked up as class "CButtonUI". The factory is tried first, then each
  // plugin in order, then the callback.
  class_name.Format(L"C%lsUI", name);
  if (CControlUI* control = CControlFactory::GetInstance()->CreateControl(class_name.GetData())) return control;
  for (CPaintManagerUI::PluginCreateControl create : CPaintManagerUI::GetPlugins()) {
    if (CControlUI* control = create(name)) return control;
  }
  return callback_ ? callback_->CreateControl(name) : nullptr;
}

void CDialogBuilder::Include(CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager) {
  // The source is copied into a zeroed buffer and cut at 499 characters, so it stays terminated.
  wchar_t source[500] = {};
  // Without a count attribute, one pass runs.
  int count = 1;
  bool has_source = false;
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    const wchar_t* n = node.GetAttributeName(i);
    if (Is(n, L"count")) {
      count = Decimal(node.GetAttributeValue(i));
    } else if (Is(n, L"source")) {
      std::wcsncpy(source, node.GetAttributeValue(i), 499);
      has_source = true;
    }
  }
  // An Include without a source does nothing and takes no passes.
  if (!has_source) return;
  // A count of 3 asks for three builds of the same source into the same parent, limited by the
  // shared budget.
  const int passes = NestedBuild::TakeIncludePasses(count);
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass uses a fresh builder, whose Create counts one more level of nesting.
    CDialogBuilder builder;
    // When this builder came from a resource, the source is read as a decimal id masked to 16
    // bits, so "70001" becomes 4465; otherwise it is a file name or XML text.
    CControlUI* built = type_ ? builder.Create(static_cast<unsigned>(std::wcstol(source, nullptr, 10)) & 0xFFFFu, type_,
                                               callback_, manager, parent)
                              : builder.Create(source, nullptr, callback_, manager, parent);
    if (!parent) delete built;  // with nowhere to go it would be lost
  }
}

CDialogBuilder::TreeAttach CDialogBuilder::AttachTreeNode(CControlUI* control, CControlUI* parent,
                                                          CControlUI** tree_view) {
  // ITreeNode marks a parent that is a tree node; TreeView marks a parent that is the view itself.
  auto* parent_node = static_cast<ITreeNodeLinkUI*>(parent->GetInterface(L"ITreeNode"));
  const bool parent_is_view = parent->GetInterface(L"TreeView") != nullptr;
  if (!control->GetInterface(L"TreeNode")) {
    // Any other control under a node goes into the node's row.
    if (!parent_node) return TreeAttach::kNotTree;
    // A plain control under a node goes through the node's own container; if there is none, or the
    // container refuses it, the control is dropped.
    auto* row = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
    return row && row->Add(control) ? TreeAttach::kAttached : TreeAttach::kDropped;
  }
  // A node joins only a node (as its child node) or a view; anywhere else
  // nothing would own it.
  if (!parent_node && !parent_is_view) return TreeAttach::kDropped;
  // Either way the parent's container Add places the node, and a refusal drops it. A child node
  // then reports its parent node's view (null if that node has joined none), while a node directly
  // under a view reports that view.
  auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
  if (!container || !container->Add(control)) return TreeAttach::kDropped;
  *tree_view = parent_node ? parent_node->GetTreeViewControl() : parent;
  return TreeAttach::kAttached;
}

CControlUI* CDialogBuilder::Parse(CMarkupNode* root, CControlUI* parent, CPaintManagerUI* manager) {
  // Looked up for the first sibling that needs it and reused for the rest.
  IContainerUI* container = nullptr;
  CControlUI* first = nullptr;
  for (CMarkupNode node = root->GetChild(); node.IsValid(); node = node.GetSibling()) {
    const wchar_t* name = node.GetName();
    // Resource elements are skipped at any depth.
    if (IsResourceElement(name)) continue;
    if (Is(name, L"Include")) {
      // An Include without attributes is ignored.
      if (node.HasAttributes()) Include(node, parent, manager);
      continue;
    }
    CControlUI* control = CreateElement(name, manager);
    // An element that nothing can create is skipped together with its children.
    if (!control) continue;
    // Children are built and attached before this control is attached or given its attributes, so
    // the subtree is complete when the parent's Add receives it.
    if (node.HasChildren()) Parse(&node, control, manager);

    // The tree view a tree node joined: the node is initialised with the
    // view as its parent, and stays with the manager until its own parent
    // is detached.
    CControlUI* tree_view = nullptr;
    // Without a parent the control stays loose, and only the first such control survives below.
    if (parent) {
      switch (AttachTreeNode(control, parent, &tree_view)) {
        case TreeAttach::kAttached:
          break;
        case TreeAttach::kDropped:
          // A tree node that nothing can own is deleted, and the next sibling is tried.
          delete control;
          continue;
        case TreeAttach::kNotTree:
          if (!container) container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
          // A parent without a container ends this level: the control is deleted and the call
          // returns null, even when earlier siblings were already added.
          if (!container) {
            delete control;
            return nullptr;
          }
          // A refused Add deletes only this control; the remaining siblings are still built.
          if (!container->Add(control)) {
            delete control;
            continue;
          }
          break;
      }
    }
    if (manager) {
      // The manager is attached while attributes apply; a tree node gets its view as parent and
      // keeps the manager afterwards.
      control->SetManager(manager, tree_view, tree_view != nullptr);
      // Defaults for the element name come first, so the element's own attributes override them.
      if (const wchar_t* defaults = manager->GetDefaultAttributeList(name)) control->ApplyAttributeList(defaults);
    }
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
      control->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
    }
    // Controls outside a tree give up the manager again once their attributes are set.
    if (manager && !tree_view) control->SetManager(nullptr, nullptr, false);
    if (!first) {
      first = control;
    } else if (!parent) {
      delete control;  // only the first control of a top level is handed back
    }
  }
  // Null when no control was created at this level.
  return first;
}

}  // namespace DuiLib

namespace DuiLib {

void CDialogBuilder::ApplyWindowAttributes(CMarkupNode& root, CPaintManagerUI* manager) {
  // The shadow is fetched once and configured in place by the shadow attributes below.
  CShadowUI* shadow = manager->GetShadow();
  for (int i = 0; i < root.GetAttributeCount(); ++i) {
    const CUIString name(root.GetAttributeName(i));
    const wchar_t* v = root.GetAttributeValue(i);
    // Pairs and rectangles stay inside their text: missing numbers are 0.
    const auto is = [&name](const wchar_t* n) { return name.CompareNoCase(n) == 0; };
    // size is scaled by the manager's DPI object; the other sizes and rectangles are used as
    // written.
    if (is(L"size")) {
      const os::SIZE sz = ParseSizeValue(v);
      manager->SetInitSize(manager->GetDPIObj()->Scale(sz.cx), manager->GetDPIObj()->Scale(sz.cy));
    } else if (is(L"sizebox")) {
      manager->SetSizeBox(ParseRectValue(v));
    } else if (is(L"caption")) {
      manager->SetCaptionRect(ParseRectValue(v));
    } else if (is(L"roundcorner")) {
      const os::SIZE sz = ParseSizeValue(v);
      manager->SetRoundCorner(sz.cx, sz.cy);
    } else if (is(L"mininfo")) {
      const os::SIZE sz = ParseSizeValue(v);
      manager->SetMinInfo(sz.cx, sz.cy);
    } else if (is(L"maxinfo")) {
      const os::SIZE sz = ParseSizeValue(v);
      manager->SetMaxInfo(sz.cx, sz.cy);
    } else if (is(L"showdirty")) {
      manager->SetShowUpdateRect(IsTrueValue(v));
    } else if (is(L"opacity") || is(L"alpha")) {
      // Cast to 8 bits without clamping, so "300" becomes 44.
      manager->SetOpacity(static_cast<std::uint8_t>(Decimal(v)));
    } else if (name == L"layeredopacity") {
      manager->SetLayeredOpacity(static_cast<std::uint8_t>(Decimal(v)));
    } else if (name == L"layered" || name == L"bktrans") {
      manager->SetLayered(IsTrueValue(v));
    } else if (name == L"layeredimage") {
      // A layered image turns layering on before the image is set.
      manager->SetLayered(true);
      manager->SetLayeredImage(v);
    } else if (name == L"noactivate") {
      manager->SetNoActivate(IsTrueValue(v));
    } else if (is(L"disabledfontcolor")) {
      manager->SetDefaultDisabledColor(ParseColourValue(v, false));
    } else if (is(L"defaultfontcolor")) {
      manager->SetDefaultFontColor(ParseColourValue(v, false));
    } else if (is(L"linkfontcolor")) {
      manager->SetDefaultLinkFontColor(ParseColourValue(v, false));
    } else if (is(L"linkhoverfontcolor")) {
      manager->SetDefaultLinkHoverFontColor(ParseColourValue(v, false));
    } else if (is(L"selectedcolor")) {
      manager->SetDefaultSelectedBkColor(ParseColourValue(v, false));
    } else if (is(L"shadowsize")) {
      shadow->SetSize(Decimal(v));
    } else if (is(L"shadowsharpness")) {
      shadow->SetSharpness(static_cast<unsigned>(Decimal(v)));
    } else if (is(L"shadowdarkness")) {
      shadow->SetDarkness(static_cast<unsigned>(Decimal(v)));
    } else if (is(L"shadowposition")) {
      const os::SIZE sz = ParseSizeValue(v);
      shadow->SetPosition(sz.cx, sz.cy);
    } else if (is(L"shadowcolor")) {
      shadow->SetColor(ParseColourValue(v, false));
    } else if (is(L"shadowcorner")) {
      shadow->SetShadowCorner(ParseRectValue(v));
    } else if (is(L"shadowimage")) {
      shadow->SetImage(v);
    } else if (is(L"showshadow")) {
      shadow->ShowShadow(IsTrueValue(v));
    } else if (is(L"gdiplustext")) {
      manager->SetUseGdiplusText(IsTrueValue(v));
    } else if (is(L"textrenderinghint")) {
      manager->SetGdiplusTextRenderingHint(Decimal(v));
    } else if (is(L"tooltiphovertime")) {
      manager->SetHoverTime(Decimal(v));
    }
  }
}

}  // namespace DuiLib
