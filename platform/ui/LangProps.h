#pragma once
// The translatable string properties of a form, addressed by name path. This is what the form
// translation controller uses in place of run-time type information:
//   - a component is found by the names of its owners from below the root ("Panel1.Button1"),
//     the way a form owns its controls and a frame owns its own;
//   - a property path follows the component ("Caption", "Font.Name", "Items" as a whole text,
//     "Panels[2].Text" for an item of a collection);
//   - a full path may start with the root's own name ("Form1.Panel1.Button1.Caption"), and the
//     root's own properties are ".Caption" (or "Form1.Caption").
// The "Name" of a component is never a translatable property.
#include <functional>
#include <string>

#include "platform/ui/Component.h"

// The component at NamePath below Root (empty path: Root itself), or null.
TComponent* FindComponentByNamePath(TComponent* Root, const std::wstring& NamePath);

// The name path of C below Root ("Panel1.Button1"; empty for Root), or empty when C is not owned
// (directly or through its owners) by Root.
std::wstring ComponentNamePath(TComponent* Root, TComponent* C);

// Calls Fn for every translatable property of Root and of every named component it owns
// (recursively), with Subject = name path + "." + property path (".Caption" for Root itself).
using TStringPropVisitor = std::function<void(const std::wstring& Subject, TComponent* Component, TStringProp& Prop)>;
void EnumStringProps(TComponent* Root, const TStringPropVisitor& Fn);

// Reads or writes one property by its full path; false when the path names nothing.
bool ReadStringProp(TComponent* Root, const std::wstring& Path, std::wstring& Value);
bool WriteStringProp(TComponent* Root, const std::wstring& Path, const std::wstring& Value);
