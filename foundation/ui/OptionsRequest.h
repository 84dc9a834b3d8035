#pragma once
// Opening the program's options dialog from a window that lives beside the main window (the
// viewer's "Preferences"): the dialog belongs to the program, which plugs it in at start, so the
// windows that open it need not know it.
#include <functional>
#include <string>
#include <vector>

class TComponent;

struct TOptionsRequest {
  TComponent* Owner = nullptr;
  std::wstring RequestedPage;                 // the page shown first ("tiViewers"), empty: the first
  std::vector<std::wstring> ListViewerModes;  // the viewer's modes as its toolbar shows them
};

// Shows the dialog modal for the request; returns once it is closed.
using TShowOptionsDialog = std::function<void(const TOptionsRequest& Request)>;
// Set once by the program before any window opens it.
void SetOptionsDialog(TShowOptionsDialog Show);
// The dialog for the request, modal; false (and nothing shown) when no program set one.
bool ShowOptionsDialog(const TOptionsRequest& Request);
