// Turns a skin layout into a tree of controls. With a manager it first
// feeds the root's resource elements (Image, Font, Default, Style, Import)
// and, for a Window root, the window attributes into the manager; then it
// creates one control per element through the control factory (or the
// callback), nests them through their parents' IContainer interface and
// applies each element's default attribute list and own attributes. The
// root element itself never becomes a control. A tree node nests only
// under a tree node or a tree view (tree_node_link.h) and is dropped under
// any other parent; a node that joins a view is given the view as its
// parent and initialised while its attributes are applied.
//
// Includes and child layouts build further layouts from inside a build. A
// layout that includes itself, directly or through others, would build
// without end, and nested "count" values multiply: builds nest at most
// kMaxBuildDepth deep and one outermost build runs at most
// kMaxIncludePasses include passes; past either the inner build fails
// like a missing file.
//
// Threads: UI thread only; the nesting bound is kept per thread.
#pragma once
#include <cstdint>

#include "ui/base/markup.h"
#include "ui/base/ui_string.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Asked for elements that no control class knows.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(const wchar_t* name) = 0;
};

// A skin named by text (a file name or XML text starting with '<') or by
// a resource id.
class STRINGorID {
 public:
  STRINGorID(const wchar_t* text) : text_(text) {}    // NOLINT
  STRINGorID(unsigned id) : id_(id), is_id_(true) {}  // NOLINT
  bool IsId() const { return is_id_; }
  unsigned Id() const { return id_; }
  const wchar_t* Text() const { return text_; }

 private:
  const wchar_t* text_ = nullptr;
  unsigned id_ = 0;
  bool is_id_ = false;
};

class CDialogBuilder {
 public:
  static constexpr int kMaxBuildDepth = 16;
  static constexpr int kMaxIncludePasses = 1000;

  CDialogBuilder() = default;
  CDialogBuilder(const CDialogBuilder&) = delete;
  CDialogBuilder& operator=(const CDialogBuilder&) = delete;

  // Loads the layout (registered XML paths are looked up first; a text
  // starting with '<' is XML; a resource id is read as UTF-8 from the
  // resource instance under type) and builds it. The first control of the
  // top level, or null when nothing could be loaded or built.
  CControlUI* Create(STRINGorID xml, const wchar_t* type = nullptr, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  // Builds the loaded document.
  CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);

  CMarkup* GetMarkup() { return &xml_; }
  const wchar_t* GetLastErrorMessage() const { return xml_.GetLastErrorMessage(); }
  const wchar_t* GetLastErrorLocation() const { return xml_.GetLastErrorLocation(); }

  // Counts one nested build for as long as it lives; Entered() is false
  // past the bounds above. Child layouts hold one around their build.
  class NestedBuild {
   public:
    NestedBuild();
    ~NestedBuild();
    NestedBuild(const NestedBuild&) = delete;
    NestedBuild& operator=(const NestedBuild&) = delete;
    bool Entered() const { return entered_; }
    // Takes up to `wanted` include passes from the outermost build's
    // budget; returns how many may run.
    static int TakeIncludePasses(int wanted);

   private:
    bool entered_ = false;
  };

 private:
  CControlUI* Parse(CMarkupNode* root, CControlUI* parent, CPaintManagerUI* manager);
  enum class TreeAttach { kNotTree, kAttached, kDropped };
  // Places a tree node, or a control under a tree node: kAttached (with the
  // tree view it joined, null when none), kDropped when it cannot be placed
  // (the caller deletes it), kNotTree when the parent's container places it.
  static TreeAttach AttachTreeNode(CControlUI* control, CControlUI* parent, CControlUI** tree_view);
  // The root's resource elements and, for a Window root, its attributes.
  void ConfigureManager(CMarkupNode& root, CPaintManagerUI* manager);
  // The Window element's attributes, in document order.
  static void ApplyWindowAttributes(CMarkupNode& root, CPaintManagerUI* manager);
  CControlUI* CreateElement(const wchar_t* name, CPaintManagerUI* manager);
  void Include(CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager);

  CMarkup xml_;
  IDialogBuilderCallback* callback_ = nullptr;
  const wchar_t* type_ = nullptr;  // set when the layout came from a resource
};

}  // namespace DuiLib
