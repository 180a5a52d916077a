// The tray icon's activations that open the settings dialog, on both kinds of host.
#include "client/tray_activation.h"

#include <gtest/gtest.h>

namespace qvr::client {
namespace {

// Each row pairs an activation with a host kind. A host that reports double clicks opens the
// settings only on a double click. A StatusNotifier host opens them on a single click or a double
// click. kOther opens them on neither host.
TEST(TrayActivationTest, DoubleClickOrAStatusNotifierActivateOpensTheSettings) {
  const struct {
    TrayActivation activation;
    TrayHost host;
    bool opens;
    const char* what;
  } cases[] = {
      {TrayActivation::kDoubleClick, TrayHost::kReportsDoubleClicks, true, "XEmbed double click"},
      {TrayActivation::kClick, TrayHost::kReportsDoubleClicks, false, "XEmbed single click"},
      {TrayActivation::kOther, TrayHost::kReportsDoubleClicks, false, "XEmbed middle click"},
      {TrayActivation::kClick, TrayHost::kStatusNotifier, true, "StatusNotifier Activate"},
      {TrayActivation::kDoubleClick, TrayHost::kStatusNotifier, true, "double click, if ever"},
      {TrayActivation::kOther, TrayHost::kStatusNotifier, false, "SecondaryActivate"},
  };
  for (const auto& c : cases) {
    // The row's label goes into the failure message, so a failing row names itself.
    EXPECT_EQ(ActivationOpensSettings(c.activation, c.host), c.opens) << c.what;
  }
}

}  // namespace
}  // namespace qvr::client
