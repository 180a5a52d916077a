// The crash reporter's screenshot on Win32: the whole screen (every monitor) copied with GDI
// when the error is handled, and written on request as a PNG in 8-bit colour through the
// system's Windows Imaging Component, so no image library is needed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "crash/crash_reporter.h"

namespace qvr::server::win32 {

class ScreenPicture final : public crash::Screenshot {
 public:
  // `pixels`: rows from the top, 4 bytes a pixel in the order blue, green, red, unused.
  ScreenPicture(int width, int height, std::vector<std::uint8_t> pixels);

  // The whole virtual screen as it is now; nullptr when it cannot be copied.
  static std::unique_ptr<ScreenPicture> GrabWholeScreen();

  // A palette of at most 256 colours chosen for the picture, the pixels mapped onto it.
  bool SaveAsPng(const std::filesystem::path& file) const override;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace qvr::server::win32
