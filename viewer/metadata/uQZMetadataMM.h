#pragma once
// The lines of the viewer's metadata pane ("name=value", group headers "name=-") from ExifTool's
// answer for one file, and the process-wide ExifTool settings.
#include <windows.h>

#include <string>
#include <vector>

#include "viewer/metadata/ExifToolAnswer.h"

// The groups shown, in order: Other, Author, Image, Audio, Video, Location, Document, Camera, Time.
const TETGroupCategoriesArray& DefaultMetadataGroups();

// The pane's lines from the selected groups' lines (TagsSelectedGroups): a header per group
// ("Other" shown as "General") followed by "=-", each tag as three blanks + description + "=" +
// value, the value of "Directory" with "\" for "/".
std::vector<std::wstring> MetadataLinesFromGroups(const std::vector<std::wstring>& SelectedGroupLines);

// Asks the process-wide client about FileName (ExifTool runs inside Job) and fills List; on
// failure List holds the one line "Unexpected error=Error reading from file" (in the interface
// language) and the result is false.
bool GetMetadataList(const std::wstring& FileName, std::vector<std::wstring>& List, HANDLE Job);

// Where ExifTool is looked for: the program's own copy under "Resources\ExifTool\", else, under
// Wine, the system's ExifTool (Debian's libimage-exiftool-perl) through the Z: drive.
std::wstring DefaultExifToolPath(const std::wstring& ProgramFolder);
