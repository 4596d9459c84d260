// Answers the text of a control given by id (and the kind of text asked
// for) when the resource manager has none stored: null means no answer.
// The answer is copied at once, so it need only live until the call
// returns.
#pragma once

namespace DuiLib {

class IQueryControlText {
 public:
  virtual const wchar_t* QueryControlText(const wchar_t* id, const wchar_t* type) = 0;

 protected:
  ~IQueryControlText() = default;
};

}  // namespace DuiLib
