// The manifest that qvr_win32_add_manifest embeds: this test program carries it, as the
// programs do.
#include <gtest/gtest.h>

#include <string>

#include "win32_common/common_controls.h"
#include "base/windows_api.h"

namespace qvr::win32_common {
namespace {

std::string EmbeddedManifest() {
  HMODULE self = GetModuleHandleW(nullptr);
  // Resource type 24 is RT_MANIFEST and ID 1 is the manifest the loader uses for the process
  // itself.
  HRSRC resource = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  // An empty result makes the test below fail at its first assertion.
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(self, resource);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  // A locked resource needs no unlocking; the bytes are copied into the string.
  return std::string(bytes, SizeofResource(self, resource));
}

TEST(Manifest, IsEmbeddedAsTheProcessManifest) {
  const std::string manifest = EmbeddedManifest();
  ASSERT_FALSE(manifest.empty());
  // Each search checks one setting: the common controls 6 dependency, the DPI awareness list, the
  // older dpiAware value and the execution level.
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor<"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm<"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

TEST(Manifest, ActivatesVersionSixOfTheCommonControls) {
  // Checks that the manifest's activation context actually picks version 6 at run time, not just
  // that the text is present.
  LoadCommonControls();
  EXPECT_TRUE(UsesCommonControls6());
}

TEST(Manifest, MakesTheProcessAwareOfEachMonitorsDpi) {
  // Windows 10 1607 and later; Windows 7 knows only the older system-wide awareness.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using GetContext = HANDLE(WINAPI*)();
  using GetAwareness = int(WINAPI*)(HANDLE);
  // Both functions are looked up at run time, so the test program still loads on systems that lack
  // them.
  const auto get_context = reinterpret_cast<GetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto get_awareness = reinterpret_cast<GetAwareness>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (get_context == nullptr || get_awareness == nullptr) {
    GTEST_SKIP() << "this system has no per-monitor DPI awareness";
  }
  constexpr int kPerMonitorAware = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE
  // The thread's awareness follows the process default the manifest sets; PerMonitorV2 also
  // reports per-monitor awareness.
  EXPECT_EQ(get_awareness(get_context()), kPerMonitorAware);
}

}  // namespace
}  // namespace qvr::win32_common
