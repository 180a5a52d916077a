// Reads a dialog template (DIALOGEX) from the program's resources as its resource compiler
// wrote it, so that tests can hold a template against the rules it was drawn from.
#pragma once

#include <string>
#include <vector>

#include "base/windows_api.h"

namespace qvr::win32_common::test {

// Places and sizes in dialog units, as the template states them.
struct TemplateRect {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const TemplateRect&) const = default;
};

struct TemplateItem {
  int id;
  std::wstring window_class;  // "Button", "Edit", "Static" for the predefined classes
  std::wstring text;
  DWORD style;
  DWORD extended_style;
  TemplateRect place;
};

struct DialogResource {
  std::wstring title;
  DWORD style;
  DWORD extended_style;
  TemplateRect place;
  int font_points = 0;
  std::wstring font;
  std::vector<TemplateItem> items;  // in the template's order, which is the tab order
};

// The template `id` of this program; throws when it is missing or not a DIALOGEX.
DialogResource ReadDialogResource(int id);

}  // namespace qvr::win32_common::test
