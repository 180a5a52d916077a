// The client's tray rules: the menu, what a touch of the icon does, and the steps each
// command asks of the tray layer.
#include "client/tray_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/settings.h"
#include "client/settings_dialog_model.h"

namespace qvr::client {
namespace {

// Notes the steps asked of it.
class RecordingView final : public TrayView {
 public:
  // Calls are recorded in the order they arrive, so a test can compare the whole sequence.
  // Quitting with the dialog open, for example, must give {"cancel", "end"}.
  std::vector<std::string> steps;

  void OpenSettingsDialog() override { steps.push_back("open"); }
  void CancelSettingsDialog() override { steps.push_back("cancel"); }
  void EndProgram() override { steps.push_back("end"); }
};

// The menu must have exactly two entries, settings first and quit second. The test also pins the
// object names, captions, tooltip and menu and icon names that the tray layer uses.
TEST(ClientTrayRules, MenuHasSettingsThenQuitAndNoDefault) {
  const auto entries = TrayMenuEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].object_name, "Einstellungen1");
  EXPECT_EQ(entries[0].caption, u"Einstellungen...");
  EXPECT_EQ(entries[0].command, TrayCommand::kOpenSettings);
  EXPECT_EQ(entries[1].object_name, "Beenden1");
  EXPECT_EQ(entries[1].caption, u"Beenden");
  EXPECT_EQ(entries[1].command, TrayCommand::kQuit);
  EXPECT_EQ(kTrayTooltip, u"Quelvane Remote Client (Sender)");
  EXPECT_EQ(kTrayMenuObjectName, "pmTray");
  EXPECT_EQ(kTrayIconObjectName, "CoolTrayIcon1");
}

TEST(ClientTrayRules, HiddenMainWindowKeepsItsCaptionAndSize) {
  EXPECT_EQ(kMainWindow.object_name, "MainForm");
  EXPECT_EQ(kMainWindow.title, u"Remote Client (Sender)");
  EXPECT_EQ(kMainWindow.width, 459);
  EXPECT_EQ(kMainWindow.height, 292);
}

// Only a double click or a host activate maps to kOpenSettings. A single click, a middle click and
// a menu request each map to kNothing.
TEST(ClientTrayRules, DoubleClickAndHostActivateOpenTheDialogOtherTouchesNothing) {
  const struct {
    TrayActivation activation;
    TrayCommand command;
  } cases[] = {
      {TrayActivation::kDoubleClick, TrayCommand::kOpenSettings},
      {TrayActivation::kHostActivate, TrayCommand::kOpenSettings},
      {TrayActivation::kClick, TrayCommand::kNothing},
      {TrayActivation::kMiddleClick, TrayCommand::kNothing},
      {TrayActivation::kMenuRequest, TrayCommand::kNothing},
  };
  for (const auto& c : cases) {
    // The activation is printed as its integer value so that a failing row can be identified.
    EXPECT_EQ(CommandFor(c.activation), c.command) << static_cast<int>(c.activation);
  }
}

TEST(ClientTrayRules, CommandsAskTheViewForTheirSteps) {
  // kGone passes no model at all, kClosed passes a fresh model, and kOpen passes a model whose
  // Open() already succeeded.
  enum class Dialog { kGone, kClosed, kOpen };
  const struct {
    const char* what;
    TrayCommand command;
    Dialog dialog;
    std::vector<std::string> steps;
  } cases[] = {
      {"open", TrayCommand::kOpenSettings, Dialog::kClosed, {"open"}},
      // The model decides there that an open dialog is only raised.
      {"open while open", TrayCommand::kOpenSettings, Dialog::kOpen, {"open"}},
      {"open without dialog", TrayCommand::kOpenSettings, Dialog::kGone, {}},
      {"quit", TrayCommand::kQuit, Dialog::kClosed, {"end"}},
      {"quit while open", TrayCommand::kQuit, Dialog::kOpen, {"cancel", "end"}},
      {"quit without dialog", TrayCommand::kQuit, Dialog::kGone, {"end"}},
      {"nothing", TrayCommand::kNothing, Dialog::kOpen, {}},
  };
  // Fresh Settings, model and view are built for each row, so no open state or recorded steps
  // carry over from one row to the next.
  for (const auto& c : cases) {
    Settings settings;
    SettingsDialogModel model(settings);
    if (c.dialog == Dialog::kOpen) {
      ASSERT_TRUE(model.Open());
    }
    RecordingView view;
    // A null model stands for a missing dialog. Opening then asks the view for nothing, but
    // quitting still asks it to end the program.
    RunTrayCommand(c.command, c.dialog == Dialog::kGone ? nullptr : &model, view);
    EXPECT_EQ(view.steps, c.steps) << c.what;
  }
}

}  // namespace
}  // namespace qvr::client
