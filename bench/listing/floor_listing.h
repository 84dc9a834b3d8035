#pragma once
// The least program that lists a folder with the details of every row (floor_listing.cpp).
#include <string>

// Lists Folder and fills every row's type name, three date texts, size and attributes text the way
// a bare Win32 program does; returns the number of rows, -1 when the folder cannot be listed.
int ListWithDetailsFloor(const std::wstring& Folder);
