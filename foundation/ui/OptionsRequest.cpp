/*
 * Keeps the installed dialog callback in a function-local static. ShowOptionsDialog calls it only
 * once SetOptionsDialog has stored a non-empty one.
 */
#include "foundation/ui/OptionsRequest.h"

#include <utility>

namespace {

TShowOptionsDialog& Installed() {
  static TShowOptionsDialog Show;
  return Show;
}

}  // namespace

void SetOptionsDialog(TShowOptionsDialog Show) { Installed() = std::move(Show); }

bool ShowOptionsDialog(const TOptionsRequest& Request) {
  if (!Installed()) return false;
  Installed()(Request);
  return true;
}
