/*
 * Parses a DIALOGEX template from the running module's dialog resources. A Reader steps through
 * the bytes in order and throws std::runtime_error on any read past the end. The header gives the
 * styles, the place, the title, the font when the style requests one, and the item count. Each
 * item then starts on a double-word boundary, with its predefined class ordinal turned into a
 * class name.
 */
#include "tests/win32_common/dialog_resource.h"

#include <cstring>
#include <stdexcept>

namespace qvr::win32_common::test {

namespace {

// Walks the template's words and double words in the order the format lays them out.
class Reader {
 public:
  // Offsets count from data, and size bounds every Take and Skip.
  Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

  WORD Word() { return Take<WORD>(); }
  DWORD Dword() { return Take<DWORD>(); }
  short Short() { return Take<short>(); }
  BYTE Byte() { return Take<BYTE>(); }

  // Reads 16-bit characters up to a zero word; the zero is consumed but not kept.
  std::wstring Text() {
    std::wstring text;
    for (WORD c = Word(); c != 0; c = Word()) text += static_cast<wchar_t>(c);
    return text;
  }
  // A name or an ordinal (0xFFFF, then the number); "#n" for an ordinal.
  std::wstring NameOrOrdinal() {
    const WORD first = Word();
    if (first == 0) return {};
    if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
    std::wstring text(1, static_cast<wchar_t>(first));
    return text + Text();
  }
  void Skip(std::size_t count) {
    Need(count);
    offset_ += count;
  }
  // Rounds the offset up to a multiple of 4, so 6 becomes 8 and 8 stays 8. It checks no bounds;
  // the next read does that.
  void AlignToDword() { offset_ = (offset_ + 3) & ~std::size_t{3}; }

 private:
  template <class T>
  T Take() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, data_ + offset_, sizeof(T));
    offset_ += sizeof(T);
    return value;
  }
  void Need(std::size_t count) const {
    if (offset_ + count > size_) throw std::runtime_error("dialog template ends early");
  }

  const BYTE* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Maps ordinals #128 to #133 to the predefined class names; any other name or ordinal is returned
// unchanged.
std::wstring ClassName(const std::wstring& name_or_ordinal) {
  if (name_or_ordinal == L"#128") return L"Button";
  if (name_or_ordinal == L"#129") return L"Edit";
  if (name_or_ordinal == L"#130") return L"Static";
  if (name_or_ordinal == L"#131") return L"ListBox";
  if (name_or_ordinal == L"#132") return L"ScrollBar";
  if (name_or_ordinal == L"#133") return L"ComboBox";
  return name_or_ordinal;
}

// Four signed 16-bit values in the order x, y, width, height, widened to int with their sign kept.
TemplateRect Place(Reader& reader) {
  const int x = reader.Short();
  const int y = reader.Short();
  const int width = reader.Short();
  const int height = reader.Short();
  return {x, y, width, height};
}

}  // namespace

DialogResource ReadDialogResource(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
  if (found == nullptr) throw std::runtime_error("no dialog template " + std::to_string(id));
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const BYTE*>(LockResource(loaded));
  Reader reader(data, SizeofResource(module, found));

  DialogResource dialog;
  // The first word must be 1 and the second 0xFFFF; because of short-circuit evaluation, the
  // second word is read only when the first matches.
  if (reader.Word() != 1 || reader.Word() != 0xFFFF) throw std::runtime_error("not a DIALOGEX");
  reader.Dword();  // help id
  dialog.extended_style = reader.Dword();
  dialog.style = reader.Dword();
  const WORD count = reader.Word();
  dialog.place = Place(reader);
  reader.NameOrOrdinal();  // menu
  reader.NameOrOrdinal();  // window class
  dialog.title = reader.Text();
  // The font block exists only when one of these style bits is set; otherwise font_points stays 0
  // and font stays empty.
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.font_points = reader.Word();
    reader.Word();  // weight
    reader.Byte();  // italic
    reader.Byte();  // character set
    dialog.font = reader.Text();
  }
  for (WORD i = 0; i < count; ++i) {
    // Every item starts on a double-word boundary, so padding after the previous item's data is
    // skipped.
    reader.AlignToDword();
    TemplateItem item;
    reader.Dword();  // help id
    item.extended_style = reader.Dword();
    item.style = reader.Dword();
    item.place = Place(reader);
    item.id = static_cast<int>(reader.Dword());
    item.window_class = ClassName(reader.NameOrOrdinal());
    // An item's text may itself be an ordinal and is then kept as "#n".
    item.text = reader.NameOrOrdinal();
    // A word gives the byte length of the item's creation data, which is skipped unread.
    reader.Skip(reader.Word());  // creation data
    dialog.items.push_back(item);
  }
  return dialog;
}

}  // namespace qvr::win32_common::test
