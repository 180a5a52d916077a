// The server window's rules without widgets: the test panel's controls as data, what "Send"
// does, the tray menu and what its entry and the clicks on the icon do.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command/command_document.h"
#include "server/main_window_rules.h"
#include "server/server_core.h"
#include "server/tray_rules.h"
#include "tests/server/server_test_support.h"

namespace qvr::server {
namespace {

using test::RecordingSlots;
using test::UiThread;
using C = PanelControl;
using K = PanelControlKind;

// The window's name, caption, size and font are fixed values the window is built from.
TEST(ServerWindowLook, WindowHasItsCaptionSizeAndFont) {
  EXPECT_EQ(kMainWindow.object_name, "MainForm");
  EXPECT_EQ(kMainWindow.title, u"MainForm");
  EXPECT_EQ(kMainWindow.width, 690);
  EXPECT_EQ(kMainWindow.height, 420);
  EXPECT_EQ(kMainWindow.font_family, u"MS Shell Dlg 2");
  EXPECT_EQ(kMainWindow.font_points, 8);
}

TEST(ServerWindowLook, TestPanelControlsHaveTheirNamesPlacesAndCaptions) {
  const struct {
    C control;
    K kind;
    const char* name;
    PanelPlace place;  // a label: position only
    std::u16string caption;
  } rows[] = {
      {C::kActionLabel, K::kLabel, "TntLabel1", {8, 32, 0, 0}, u"Action:"},
      {C::kParam1Label, K::kLabel, "TntLabel2", {8, 64, 0, 0}, u"Param1:"},
      {C::kParam2Label, K::kLabel, "TntLabel3", {8, 96, 0, 0}, u"Param2:"},
      {C::kActionEdit, K::kEdit, "edAction", {56, 24, 369, 21}, u""},
      {C::kParam1Edit, K::kEdit, "edParam1", {56, 56, 369, 21}, u""},
      {C::kParam2Edit, K::kEdit, "edParam2", {56, 88, 369, 21}, u""},
      {C::kSendButton, K::kButton, "TntButton1", {440, 85, 75, 25}, u"Send"},
      {C::kMemo, K::kMemo, "Memo1", {176, 128, 313, 201}, u"Memo1"},
  };
  // Rows must appear in the same order TestPanelControls returns them, because the loop pairs them
  // by index.
  const auto controls = TestPanelControls();
  ASSERT_EQ(controls.size(), std::size(rows));
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto& row = rows[i];
    const PanelControlLook& look = controls[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(look.control, row.control);
    // LookOf must return a reference to the very entry in that list, not a copy, so both stay one
    // source.
    EXPECT_EQ(&LookOf(row.control), &look);
    EXPECT_EQ(look.kind, row.kind);
    EXPECT_EQ(look.object_name, row.name);
    EXPECT_EQ(look.place, row.place);
    EXPECT_EQ(look.caption, row.caption);
    // insert reports false for a name already seen, so each control's object name must be unique.
    EXPECT_TRUE(names.insert(look.object_name).second);
    // Every control must fit inside the window; labels have zero size, so only their origin is
    // checked against it.
    EXPECT_LE(look.place.x + look.place.width, kMainWindow.width);
    EXPECT_LE(look.place.y + look.place.height, kMainWindow.height);
  }
}

TEST(ServerWindowLook, TabOrderRunsThroughThePanelToTheMemo) {
  // Labels are left out of the chain; focus moves through the three edits, the button and then the
  // memo.
  EXPECT_EQ(TestPanelTabChain(), (std::vector<C>{C::kActionEdit, C::kParam1Edit, C::kParam2Edit,
                                                 C::kSendButton, C::kMemo}));
}

TEST(ServerTrayRules, MenuHasBeendenAloneAndNoTouchOfTheIconDoesAnything) {
  const auto entries = TrayMenuEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].object_name, "Beenden1");
  EXPECT_EQ(entries[0].caption, u"&Beenden");
  EXPECT_EQ(entries[0].command, TrayCommand::kQuit);
  EXPECT_EQ(kTrayTooltip, u"Quelvane Remote Server");
  EXPECT_EQ(kTrayMenuObjectName, "PopupMenu1");
  EXPECT_EQ(kTrayIconObjectName, "CoolTrayIcon1");
  for (TrayActivation activation :
       {TrayActivation::kClick, TrayActivation::kDoubleClick, TrayActivation::kMiddleClick,
        TrayActivation::kMenuRequest, TrayActivation::kHostActivate}) {
    // Every kind of touch, including a menu request, must map to kNothing; the enum is streamed as
    // int to name the failing case.
    EXPECT_EQ(CommandFor(activation), TrayCommand::kNothing) << static_cast<int>(activation);
  }
}

// A core on an ephemeral port whose slot writes are recorded; everything runs on `ui_`.
class ServerWindowRulesTest : public ::testing::Test {
 protected:
  ServerWindowRulesTest() {
    // The core is built, set listening and later destroyed inside ui_.Call, as is every other use
    // of core_ in these tests.
    core_ = ui_.Call([this] {
      auto core = std::make_unique<ServerCore>(ServerCoreOptions{0, &slots_, nullptr});
      core->Listen();
      return core;
    });
  }
  ~ServerWindowRulesTest() override {
    ui_.Call([this] { core_.reset(); });
  }

  void Send(std::u16string_view action, std::u16string_view param1, std::u16string_view param2) {
    ui_.Call([&] { SendTestCommand(*core_, action, param1, param2); });
  }

  // Declared first, so it is destroyed after ui_ and core_, which write into it.
  RecordingSlots slots_;
  UiThread ui_;
  std::unique_ptr<ServerCore> core_;
};

TEST_F(ServerWindowRulesTest, MemoStartsWithTheMemosCaption) {
  // A new core's memo text equals the memo control's caption.
  EXPECT_EQ(ui_.Call([this] { return core_->MemoText(); }), LookOf(C::kMemo).caption);
}

TEST_F(ServerWindowRulesTest, SendTakesTheTextsAsTheyAreAndEachPressSendsItsOwnDocument) {
  const struct {
    std::u16string action, param1, param2;
  } presses[] = {
      {u"SetPage", u"12", u""},
      {u"SetPage", u" 12 ", u"  "},  // blanks are kept
      {u"", u"", u""},
      {u"SetPage", u"12", u""},
  };
  // Each press must yield exactly one slot message equal to BuildCommandDocument of the unchanged
  // texts; a repeated press is sent again, not merged.
  for (const auto& press : presses) Send(press.action, press.param1, press.param2);
  ASSERT_EQ(slots_.Messages().size(), std::size(presses));
  for (std::size_t i = 0; i < std::size(presses); ++i) {
    EXPECT_EQ(slots_.Messages()[i], command::BuildCommandDocument(
                                        presses[i].action, presses[i].param1, presses[i].param2))
        << i;
  }
}

TEST_F(ServerWindowRulesTest, RefusedActionThrowsAndSendsNothing) {
  // The error raised on the UI thread reaches the test through ui_.Call; a refused action must
  // leave the slot untouched.
  EXPECT_THROW(Send(u"Set Page", u"1", u""), command::CommandDocumentError);
  EXPECT_TRUE(slots_.Messages().empty());
}

// Notes the steps asked of it and whether the core was still listening at each.
class RecordingTrayView final : public TrayView {
 public:
  // Holds the core so each step can record whether it was still listening at the moment the step
  // was asked.
  explicit RecordingTrayView(const ServerCore& core) : core_(core) {}
  std::vector<std::string> steps;

  void RemoveTrayIcon() override { Note("remove icon"); }
  void EndProgram() override { Note("end"); }

 private:
  void Note(const char* step) {
    // The suffix is added only while the core listens, so a plain step name proves the core had
    // already stopped.
    steps.push_back(std::string(step) + (core_.Listening() ? " (listening)" : ""));
  }
  const ServerCore& core_;
};

TEST_F(ServerWindowRulesTest, BeendenStopsTheCoreBeforeTheIconGoesAndTheProgramEnds) {
  const struct {
    TrayCommand command;
    std::vector<std::string> steps;
    bool listening_after;
  } cases[] = {
      {TrayCommand::kNothing, {}, true},
      {TrayCommand::kQuit, {"remove icon", "end"}, false},
  };
  // For kNothing no step is taken and the core keeps listening; for kQuit both steps lack the
  // suffix and come in this order.
  for (const auto& c : cases) {
    RecordingTrayView view(*core_);
    // RunTrayCommand runs on the UI thread, so the Listening check inside Note is made there too.
    ui_.Call([&] { RunTrayCommand(c.command, *core_, view); });
    EXPECT_EQ(view.steps, c.steps) << static_cast<int>(c.command);
    EXPECT_EQ(ui_.Call([this] { return core_->Listening(); }), c.listening_after);
  }
  // The writer has gone with the core's stop: a later Send reaches no slot.
  Send(u"After", u"", u"");
  // The kQuit case ran last, and neither case sent anything before, so an empty record shows the
  // send after the stop reached no slot.
  EXPECT_TRUE(slots_.Messages().empty());
}

}  // namespace
}  // namespace qvr::server
