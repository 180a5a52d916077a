/*
 * Copies the whole virtual screen into a top-down 32-bit memory bitmap with GDI and keeps the
 * pixels in a ScreenPicture, which can later write them as a PNG with an indexed palette through
 * WIC. GrabWholeScreen fills the picture through ScreenCopy and the size-checking constructor.
 * SaveAsPng sets up COM for its thread with ComUse, then WritePng turns every failed HRESULT into
 * an exception through Check. Com and ScreenCopy release their handles in their destructors, so an
 * exception midway leaves nothing held, and SaveAsPng removes a partly written file before it
 * returns false.
 */
#include "server/win32/screenshot.h"

#include <stdexcept>
#include <utility>

#include "base/windows_api.h"

#include <wincodec.h>

namespace qvr::server::win32 {

namespace {

// A COM pointer, released with its owner.
template <class Interface>
class Com {
 public:
  Com() = default;
  // Releases only an interface that a put() call filled; a Com that never received one releases
  // nothing.
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  // Gives a creating call the slot to fill; an interface already held is not released first, so
  // each Com is filled once.
  Interface** put() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the calling thread while it lives, if the thread had none.
class ComUse {
 public:
  ComUse() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  // S_FALSE, which comes back when the thread already had this apartment, also counts as success
  // and must be balanced by CoUninitialize; RPC_E_CHANGED_MODE initialized nothing, so nothing is
  // undone then.
  ~ComUse() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComUse(const ComUse&) = delete;
  ComUse& operator=(const ComUse&) = delete;

  // A thread with COM in the other apartment model can still use the factory.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

void Check(HRESULT result) {
  // Every failing step of WritePng ends it here; the Com objects built so far release their
  // interfaces as the stack unwinds.
  if (FAILED(result)) throw std::runtime_error("WIC");
}

// A screen device context and a memory bitmap to copy it into, released together.
class ScreenCopy {
 public:
  ScreenCopy(int width, int height) : screen_(GetDC(nullptr)) {
    // Without a screen DC nothing else is made, and ready() stays false.
    if (screen_ == nullptr) return;
    memory_ = CreateCompatibleDC(screen_);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (memory_ != nullptr) {
      bitmap_ = CreateDIBSection(screen_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    }
    // old_ is set only when every step before it succeeded, so it doubles as the flag that ready()
    // reads.
    if (bitmap_ != nullptr) old_ = SelectObject(memory_, bitmap_);
  }
  ~ScreenCopy() {
    // The bitmap is taken out of the memory DC before it is deleted, and the DCs are released in
    // the reverse order of their making.
    if (old_ != nullptr) SelectObject(memory_, old_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (memory_ != nullptr) DeleteDC(memory_);
    if (screen_ != nullptr) ReleaseDC(nullptr, screen_);
  }
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  bool ready() const { return old_ != nullptr; }
  HDC screen() const { return screen_; }
  HDC memory() const { return memory_; }
  const std::uint8_t* bits() const { return static_cast<const std::uint8_t*>(bits_); }

 private:
  HDC screen_;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  void* bits_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

void WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& pixels) {
  Com<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())));
  Com<IWICBitmap> picture;
  // 32-bit pixels keep each row a multiple of four bytes, so rows have no padding: a
  // 1920-pixel-wide picture has a stride of 7680 bytes.
  const UINT stride = static_cast<UINT>(width) * 4;
  Check(factory->CreateBitmapFromMemory(
      static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppBGR, stride,
      stride * static_cast<UINT>(height), const_cast<BYTE*>(pixels.data()), picture.put()));

  // The colours the picture uses most, at most 256 of them; a fixed palette if the system
  // cannot choose one.
  Com<IWICPalette> palette;
  Check(factory->CreatePalette(palette.put()));
  WICBitmapPaletteType palette_type = WICBitmapPaletteTypeCustom;
  // FALSE adds no transparent entry to the palette.
  if (FAILED(palette->InitializeFromBitmap(picture.get(), 256, FALSE))) {
    palette_type = WICBitmapPaletteTypeFixedHalftone256;
    Check(palette->InitializePredefined(palette_type, FALSE));
  }
  Com<IWICFormatConverter> indexed;
  Check(factory->CreateFormatConverter(indexed.put()));
  Check(indexed->Initialize(picture.get(), GUID_WICPixelFormat8bppIndexed, WICBitmapDitherTypeNone,
                            palette.get(), 0.0, palette_type));

  Com<IWICStream> stream;
  Check(factory->CreateStream(stream.put()));
  Check(stream->InitializeFromFilename(file.wstring().c_str(), GENERIC_WRITE));
  Com<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()));
  Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache));
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  Check(encoder->CreateNewFrame(frame.put(), options.put()));
  Check(frame->Initialize(options.get()));
  Check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)));
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  Check(frame->SetPixelFormat(&format));
  // SetPixelFormat may answer with the nearest format the encoder supports; anything other than
  // 8-bit indexed would not match the converter's output.
  if (format != GUID_WICPixelFormat8bppIndexed) throw std::runtime_error("no 8-bit PNG");
  Check(frame->SetPalette(palette.get()));
  Check(frame->WriteSource(indexed.get(), nullptr));
  Check(frame->Commit());
  Check(encoder->Commit());
}

}  // namespace

ScreenPicture::ScreenPicture(int width, int height, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  // A 2 by 3 picture, for example, needs exactly 24 bytes; zero or negative sizes are refused.
  if (width <= 0 || height <= 0 ||
      pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    throw std::invalid_argument("pixels do not fill the picture");
  }
}

std::unique_ptr<ScreenPicture> ScreenPicture::GrabWholeScreen() {
  // The virtual screen's origin is negative when a monitor lies to the left of or above the
  // primary one, so the copy starts there rather than at 0,0.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) return nullptr;
  ScreenCopy copy(width, height);
  if (!copy.ready() ||
      !BitBlt(copy.memory(), 0, 0, width, height, copy.screen(), left, top, SRCCOPY | CAPTUREBLT)) {
    return nullptr;
  }
  // GDI may batch its drawing; the flush makes sure the copied pixels are in the section's memory
  // before they are read.
  GdiFlush();
  // The section is top-down and unpadded, so it holds exactly width × height × 4 bytes, the same
  // count the constructor checks.
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::uint8_t> pixels(copy.bits(), copy.bits() + size);
  return std::make_unique<ScreenPicture>(width, height, std::move(pixels));
}

bool ScreenPicture::SaveAsPng(const std::filesystem::path& file) const {
  const ComUse com;
  // Without usable COM the imaging factory cannot be created, so no file is touched.
  if (!com.usable()) return false;
  try {
    WritePng(file, width_, height_, pixels_);
    return true;
  } catch (const std::exception&) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);  // no half-written picture goes out
    return false;
  }
}

}  // namespace qvr::server::win32
